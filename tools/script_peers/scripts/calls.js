// Recursion and calls of small functions.
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
trace(fib(26));
function add(a, b) { return a + b; }
var total = 0;
for (var i = 0; i < 600000; i++) total = add(total, i & 7);
trace(total);
