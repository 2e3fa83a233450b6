// Keeps 100000 strings of 513 characters alive, each begun from a number turned into text and
// grown by 64 appends of 8 characters.
var a = [];
for (var i = 0; i < 100000; i++) {
  var s = "" + (i % 10);
  for (var n = 0; n < 64; n++) s += "abcdefgh";
  a[i] = s;
}
trace(a.length + " " + a[99999].length + " " + a[77777].substring(504));
