// A table of 160,000 names: enumerated, half of it deleted, refilled under new names and
// enumerated again (sums, since engines enumerate in orders of their own).
var o = new Object();
var n = 160000;
for (var i = 0; i < n; i++) o["k" + i] = i;
var t = 0;
var c = 0;
for (var k in o) { t += o[k]; c++; }
for (var d = 0; d < n; d += 2) delete o["k" + d];
for (var r = 0; r < n; r += 2) o["r" + r] = r;
for (var k2 in o) { t += o[k2]; c++; }
trace(t + " " + c);
