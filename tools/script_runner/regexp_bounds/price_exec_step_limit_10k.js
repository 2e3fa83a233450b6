// One exec of the price pattern over 10 KB under a step limit of 400: the matchers' work counts
// as steps, so the exec stops with the limit.
// steps: 400
// answers: step limit reached
var piece = "Blue Widget Large 12.50 USD\nGreen Widget Small 9 USD\n";
var t = "";
while (t.length < 10240) t += piece;
var m = /([A-Za-z ]+)+ [0-9]+(\.[0-9][0-9])? EUR;/.exec(t);
trace("answer: " + (m === null ? "null" : m.index));
