// A pattern the fall-back matcher cannot take ("\l"): a global match over a 1 KB
// product list without prices in euros.
// steps: 150000
// answers: answer: (0|Runtime error: .*too complex to match)
var t = "";
while (t.length < 1024) t += "Blue Widget Large 12.50 USD\nGreen Widget Small 9 USD\n";
t = t.substring(0, 1024);
var r;
try {
  r = t.match(/(([A-Za-z ]|\l)+)+ [0-9]+ EUR;/g).length;
} catch (e) {
  r = e;
}
trace("answer: " + r);
