// The log writer's quit at a program's end. The last app to leave the app
// table (CTargets::CloseApp without keeping the log writer) makes the quit
// due rather than sending it: the lines the program logs after it left (its
// stop's closing lines) still reach the log writer, and the program sends
// the quit as its last step, after every line it wrote.
#pragma once

// Makes the quit due at the program's end (LoggerLeave).
void LoggerQuitAtLeave();

// The program's last step before it exits: sends the quit LoggerQuitAtLeave
// made due, after every line this process wrote, unless an app joined the
// app table since. Only on a connection that is open: a log writer already
// gone is not started again just to quit. 0 when a quit was sent, 1
// otherwise.
int LoggerLeave();
