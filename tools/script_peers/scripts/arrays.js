// Element reads and writes, and sorting with a comparison function.
var a = new Array();
for (var i = 0; i < 40000; i++) a[i] = (i * 7919) % 40009;
function up(x, y) { return x - y; }
a.sort(up);
trace(a[0] + "," + a[20000] + "," + a[39999]);
var sum = 0;
for (var r = 0; r < 20; r++) for (var k = 0; k < a.length; k++) sum += a[k] & 255;
trace(sum);
var words = new Array();
for (var w = 0; w < 20000; w++) words[w] = "w" + ((w * 31) % 20000);
words.sort();
trace(words[0] + "," + words[19999]);
