// A pattern the fall-back matcher cannot take ("\l"): one exec on 22 units.
// steps: 150000
// answers: answer: (null|Runtime error: .*too complex to match)
var t = "";
while (t.length < 22) t += "the quick brown fox ju";
t = t.substring(0, 22);
var r;
try {
  r = /((\l|[a-z])+ ?)+;/g.exec(t);
} catch (e) {
  r = e;
}
trace("answer: " + r);
