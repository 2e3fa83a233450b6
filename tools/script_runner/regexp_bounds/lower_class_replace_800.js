// A pattern the fall-back matcher cannot take ("\l"): a global replace over 800 units.
// steps: 150000
// answers: answer: (53|Runtime error: .*too complex to match)
var t = "";
while (t.length < 800) t += "abcd efgh ijkl;";
t = t.substring(0, 800);
var r;
try {
  r = t.replace(/((\l|[a-z])+ ?)+;/g, "x").length;
} catch (e) {
  r = e;
}
trace("answer: " + r);
