// ^Description: Seconds of the current minute, a check that always answers
// ^Systems: any
function TargetFunction(a1, a2, a3, a4, a5, a6) {
  return new Date().getSeconds();
}
