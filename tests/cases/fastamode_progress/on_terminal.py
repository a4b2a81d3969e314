"""Runs a shell command with standard error on a pseudo-terminal and prints what the terminal
received, one line per carriage return or newline, with the changing numbers (rates, times)
replaced by '#'. Of the lines that show the scan under way only the first is printed (how
many follow depends on the speed of the machine); the others must have its form.
usage: on_terminal.py COMMAND"""
import os
import pty
import re
import sys

pid, fd = pty.fork()
if pid == 0:
    os.execvp("bash", ["bash", "-c", sys.argv[1]])
got = b""
while True:
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    got += chunk
_, status = os.waitpid(pid, 0)
text = got.decode().replace("\x1b[K", "<erase>")
under_way = re.compile(r"wordscan: [0-9.]+ [kMG]?b of ~?[0-9.]+ [kMG]?b \([0-9.]+%\), # bases/s, #:##:## left<erase>$")
shown = 0
for part in re.split(r"[\r\n]+", text):
    if part:
        part = re.sub(r"[0-9.]+ [kMG]?b/s", "# bases/s", part)
        part = re.sub(r"in [0-9.]+ s", "in # s", part)
        part = re.sub(r"\d+:\d\d:\d\d left", "#:##:## left", part)
        if under_way.match(part):
            shown += 1
            if shown > 1:
                continue
        print(part)
print("exit status", os.waitstatus_to_exitcode(status))
