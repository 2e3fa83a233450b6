#pragma once
// The reader of the hosted controls' tests, for tests of its end.

namespace catalogo::test {

// Ends the reader (from any thread but its own); work given afterwards is dropped.
void EndTheReader();
// Makes a new reader once the last one has ended.
void StartAnotherReader();

}  // namespace catalogo::test
