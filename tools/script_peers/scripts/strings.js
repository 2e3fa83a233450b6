// Building, splitting, searching and cutting strings.
var s = "";
for (var i = 0; i < 12000; i++) s += "item" + i + ";";
trace(s.length);
var parts = s.split(";");
trace(parts.length);
var found = 0;
for (var k = 0; k < 1500; k++) {
  if (s.indexOf("item" + (k * 13) + ";") >= 0) found++;
}
trace(found);
var joined = parts.join("|");
var upper = 0;
for (var c = 0; c < joined.length; c += 97) {
  if (joined.charAt(c) == "|") upper++;
  upper += joined.substring(c, c + 3).length;
}
trace(upper);
