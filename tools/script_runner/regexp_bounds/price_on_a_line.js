// A line holding a price answers its match and groups.
// steps: 20000
// answers: answer: Blue Widget Large 12\.50 EUR.\|Blue Widget Large\|\.50\|0
var m = /([A-Za-z ]+)+ [0-9]+(\.[0-9][0-9])? EUR;/.exec("Blue Widget Large 12.50 EUR;");
trace("answer: " + m.join("|") + "|" + m.index);
