// A pattern too large for the fall-back matcher (a bounded repetition of a bounded
// repetition): a global replace over 1 KB.
// steps: 150000
// answers: answer: (1024|Runtime error: .*too complex to match)
var t = "";
while (t.length < 1024) t += "abc def ghi ";
t = t.substring(0, 1024);
var r;
try {
  r = t.replace(/([a-z ]{2,500}){2,500}X/g, "-").length;
} catch (e) {
  r = e;
}
trace("answer: " + r);
