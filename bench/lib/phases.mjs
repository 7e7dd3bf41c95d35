// Phases of one flow, as medians in ms since its start, each with its step
// from the one before.
import { median } from "./proc.mjs";

// `times` maps each of `phases` to its runs' values.
export function printPhases(title, phases, times) {
  console.log(title);
  let previous = 0;
  for (const name of phases) {
    const at = median(times[name]);
    console.log(`  ${name.padEnd(28)} ${at.toFixed(0).padStart(6)}  (+${(at - previous).toFixed(0)})`);
    previous = at;
  }
}
