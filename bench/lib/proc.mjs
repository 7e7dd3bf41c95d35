// What benchmarks read about processes from /proc.
import fs from "node:fs";
import { children } from "../../tests/lib/app.mjs";

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export { children };

// PSS in KiB of pid and all its descendants.
export function treePss(pid) {
  let total = 0;
  const stack = [pid];
  while (stack.length) {
    const current = stack.pop();
    try {
      total += Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${current}/smaps_rollup`, "utf8"))[1]);
    } catch {
      // Gone.
    }
    stack.push(...children(current));
  }
  return total;
}

// A process's start as wall-clock time (10 ms resolution).
export function processStartEpochMs(pid) {
  const bootSeconds = Number(/btime (\d+)/.exec(fs.readFileSync("/proc/stat", "utf8"))[1]);
  const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
  const startTicks = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
  return bootSeconds * 1000 + (startTicks * 1000) / 100;
}
