// Regular expressions: test, exec with groups, replace and split.
var re = /([a-z]+)([0-9]+)/;
var count = 0;
for (var i = 0; i < 20000; i++) {
  var m = re.exec("key" + i + " rest");
  if (m != null && m[2] == "" + i) count++;
}
trace(count);
var text = "";
for (var k = 0; k < 2000; k++) text += "a" + k + " b" + k + " ";
trace(text.replace(/a([0-9]+)/g, "x").length);
trace(text.split(/ +/).length);
var hits = 0;
for (var t = 0; t < 20000; t++) if (/^b[0-9]*5$/.test("b" + t)) hits++;
trace(hits);
