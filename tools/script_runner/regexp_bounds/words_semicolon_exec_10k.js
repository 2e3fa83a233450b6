// One exec of a run of words and spaces over 10 KB with no match: null, within
// the exact matcher's budget on the text, then the fallback matcher's linear search.
// steps: 40000
// answers: answer: null
var piece = "Blue Widget Large 12.50 USD\nGreen Widget Small 9 USD\n";
var t = "";
while (t.length < 10240) t += piece;
var m = /(\w+\s*)*;/.exec(t);
trace("answer: " + (m === null ? "null" : m.index));
