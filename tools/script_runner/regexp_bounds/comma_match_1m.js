// "(.*,)*;" over 1 MB with a ";" every KB: each search runs to the end of the text, so the
// global match is bounded as a whole.
// steps: 20000000
// answers: answer: 1048576 (1024|Runtime error: .*too complex to match)
var kb = "";
while (kb.length < 1023) kb += "alpha, beta, gamma, delta, ";
kb = kb.substring(0, 1023) + ";";
var t = "";
while (t.length < 1048576) t += kb;
var r;
try {
  r = t.match(/(.*,)*;/g).length;
} catch (e) {
  r = e;
}
trace("answer: " + t.length + " " + r);
