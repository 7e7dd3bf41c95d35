// Build-time generator of the minimal perfect-hash tables that the host's
// asset lookups use (host/core/perfect_hash.h must compute the same hash).
//
// Two levels ("hash and displace"): a key's first hash picks a bucket, the
// bucket's seed picks the key's slot. Seeds are searched bucket by bucket,
// largest buckets first, until every key has a slot of its own.

const FNV_OFFSET = 0x811c9dc5;
const FNV_PRIME = 0x01000193;

export function hashKey(key, seed) {
  const bytes = Buffer.from(key, "utf8");
  let h = (FNV_OFFSET ^ seed) >>> 0;
  for (const byte of bytes) {
    h = Math.imul(h ^ byte, FNV_PRIME) >>> 0;
  }
  // murmur3's finaliser spreads the low bits that the modulo keeps.
  h ^= h >>> 16;
  h = Math.imul(h, 0x85ebca6b) >>> 0;
  h ^= h >>> 13;
  h = Math.imul(h, 0xc2b2ae35) >>> 0;
  h ^= h >>> 16;
  return h >>> 0;
}

// Returns { seeds, slots }: `seeds[bucket]` for each of seeds.length buckets,
// and `slots[i]` the index into `keys` of the key stored in slot i.
export function buildPerfectHash(keys) {
  const n = keys.length;
  if (n === 0) return { seeds: [], slots: [] };
  if (new Set(keys).size !== n) throw new Error("perfect hash: duplicate keys");

  const bucketCount = Math.max(1, Math.ceil(n / 2));
  const buckets = Array.from({ length: bucketCount }, () => []);
  keys.forEach((key, index) => buckets[hashKey(key, 0) % bucketCount].push(index));

  const order = [...buckets.keys()].sort((a, b) => buckets[b].length - buckets[a].length);
  const seeds = new Array(bucketCount).fill(0);
  const slots = new Array(n).fill(-1);

  for (const bucket of order) {
    const members = buckets[bucket];
    if (members.length === 0) continue;
    let found = false;
    for (let seed = 1; seed < 10_000_000 && !found; seed++) {
      const taken = members.map((index) => hashKey(keys[index], seed) % n);
      if (new Set(taken).size !== taken.length) continue;
      if (taken.some((slot) => slots[slot] !== -1)) continue;
      taken.forEach((slot, i) => (slots[slot] = members[i]));
      seeds[bucket] = seed;
      found = true;
    }
    if (!found) throw new Error("perfect hash: no seed found");
  }
  return { seeds, slots };
}
