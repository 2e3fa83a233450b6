// Adds 1000000 properties by name to one object, then reads every seventh back.
var o = new Object();
for (var i = 0; i < 1000000; i++) o["k" + i] = i;
var t = 0;
for (var j = 0; j < 1000000; j += 7) t += o["k" + j];
trace(t);
