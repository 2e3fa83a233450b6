// A price list, one price in euros per KB, walked by an exec loop that tests each match with
// another expression: the loop's searches draw on one budget, whatever else it matches.
// steps: 800000
// answers: answer: 102100 100 100
var line = "Blue Widget Large 12.50 USD\nGreen Widget Small 9 USD\n";
var kb = "";
while (kb.length < 1000) kb += line;
kb = kb.substring(0, 1000) + "Red Widget 7.25 EUR;\n";
var t = "";
for (var i = 0; i < 100; i++) t += kb;
var re = /([A-Za-z ]+)+ [0-9]+(\.[0-9][0-9])? EUR;/g;
var other = /Widget/;
var m, n = 0, hits = 0;
while ((m = re.exec(t)) != null) {
  n++;
  if (other.test(m[0])) hits++;
}
trace("answer: " + t.length + " " + n + " " + hits);
