// One exec of a case-insensitive run of words over 10 KB with no match: null, within
// the exact matcher's budget on the text, then the fallback matcher's linear search.
// steps: 50000
// answers: answer: null
var piece = "Blue Widget Large 12.50 USD\nGreen Widget Small 9 USD\n";
var t = "";
while (t.length < 10240) t += piece;
var m = /([a-z]+ ?)+:/i.exec(t);
trace("answer: " + (m === null ? "null" : m.index));
