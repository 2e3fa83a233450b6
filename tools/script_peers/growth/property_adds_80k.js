// Adds 80000 properties by name to one object, then reads every seventh back.
var o = new Object();
for (var i = 0; i < 80000; i++) o["k" + i] = i;
var t = 0;
for (var j = 0; j < 80000; j += 7) t += o["k" + j];
trace(t);
