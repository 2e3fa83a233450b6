// Ends in an uncaught throw: the runner exits with a failure.
throw 'this script fails';
