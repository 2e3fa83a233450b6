// A global exec loop over one long text (64 KB): each match starts from lastIndex.
var text = "";
for (var i = 0; i < 16384; i++) text += "ab" + (i % 10) + " ";
var re = /([a-z]+)([0-9])/g;
var count = 0;
var sum = 0;
var m;
while ((m = re.exec(text)) != null) {
  count++;
  sum += m[2].length + m.index % 7;
}
trace(text.length);
trace(count + " " + sum + " " + re.lastIndex);
