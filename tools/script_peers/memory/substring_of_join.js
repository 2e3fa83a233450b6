// Keeps 100000 strings of up to 517 characters alive, each a substring of the prefix joined
// to the number.
// The prefix is built by appending, so that it ends its text block.
var blk = "";
for (var n = 0; n < 64; n++) blk += "abcdefgh";
var a = [];
for (var i = 0; i < 100000; i++) a[i] = (blk + i).substring(0, 517);
trace(a.length + " " + a[99999].length + " " + a[77777].substring(508));
