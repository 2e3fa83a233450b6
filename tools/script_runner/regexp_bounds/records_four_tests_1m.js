// A megabyte of 25-unit records walked by an exec loop that tests each record's four fields
// with four other expressions: the text is widened once, however many other strings the loop
// matches between its execs.
// steps: 6000000
// answers: answer: 1000000 40000 40000 40000
var record = "Widget 0001;12.50;EUR;ok\n";
var block = "";
for (var i = 0; i < 40; i++) block += record;
var t = "";
for (var i = 0; i < 1000; i++) t += block;
var re = /([A-Za-z]+ [0-9]+);([0-9.]+);([A-Z]+);([a-z]+)\n/g;
var name = /^Widget/, price = /\./, currency = /^EUR$/, state = /k/;
var m, n = 0, priced = 0, euros = 0;
while ((m = re.exec(t)) != null) {
  n++;
  if (name.test(m[1]) && price.test(m[2])) priced++;
  if (currency.test(m[3]) && state.test(m[4])) euros++;
}
trace("answer: " + t.length + " " + n + " " + priced + " " + euros);
