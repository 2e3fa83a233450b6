// One exec of an address pattern over 100 KB with no match: null, within
// the exact matcher's budget on the text, then the fallback matcher's linear search.
// steps: 420000
// answers: answer: null
var piece = "john.smith_42@example mary-jones.x@example\n";
var t = "";
while (t.length < 102400) t += piece;
var m = /([a-z0-9_.-]+)*@x/.exec(t);
trace("answer: " + (m === null ? "null" : m.index));
