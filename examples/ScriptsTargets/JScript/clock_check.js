//'^Descr: Seconds of the current minute, a check that always answers
//'^OS: any
//'^OutArg0: Graph, Alarm, Seconds of the minute
function TargetFunction(a1, a2, a3, a4, a5, a6) {
  return new Date().getSeconds();
}
