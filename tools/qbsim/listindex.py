"""Look-ups of a list's records by key without walking the list.

A ListIndex holds, for each key it knows (ListID, lower-case full name, the
parent's ListID, ...), the records that have that key, in list order. The
company keeps it in step between requests: records appended to the list are
added, records a request changed are put under their new keys. While a
request runs, a look-up also looks at the records that request has changed
or added so far, so that it answers exactly as a walk of the whole list in
its order would.

Lists only grow at their end while indexed (a request that fails is undone
by cutting its lists back to their length before it); a list replaced by
another object, or shorter than the index knows, is indexed anew.
"""


def _safe(key_of):
    def key(record):
        try:
            return key_of(record)
        except (AttributeError, TypeError, KeyError):
            return None
    return key


class ListIndex:
    def __init__(self, keys):
        # name -> function(record) -> a hashable key, or None for no key
        self.keys = {name: _safe(f) for name, f in keys.items()}
        self.records = None
        self._clear()

    def _clear(self):
        self.maps = {name: {} for name in self.keys}
        self.position = {}      # id(record) -> its position in the list
        self.held = {}          # id(record) -> the keys it is filed under
        self.count = 0

    def sync(self, records):
        """Takes in the records appended since the last call."""
        if records is not self.records or len(records) < self.count:
            self.records = records
            self._clear()
        for i in range(self.count, len(records)):
            self._add(records[i], i)
        self.count = len(records)

    def _add(self, record, position):
        self.position[id(record)] = position
        keys = tuple(f(record) for f in self.keys.values())
        self.held[id(record)] = keys
        for (name, key) in zip(self.keys, keys):
            if key is not None:
                self.maps[name].setdefault(key, []).append(record)

    def holds(self, record):
        return id(record) in self.position

    def position_of(self, record):
        """The position of a record of this list (one the running request
        added included)."""
        if id(record) in self.position:
            return self.position[id(record)]
        records = self.records or []
        return next(i for i in range(self.count, len(records)) if records[i] is record)

    def update(self, record):
        """Files a record of this list that has changed under its keys of now."""
        old = self.held.get(id(record))
        if old is None:
            return
        new = tuple(f(record) for f in self.keys.values())
        if new == old:
            return
        self.held[id(record)] = new
        position = self.position[id(record)]
        for (name, before, after) in zip(self.keys, old, new):
            if before == after:
                continue
            if before is not None:
                bucket = self.maps[name][before]
                bucket[:] = [r for r in bucket if r is not record]
                if not bucket:
                    del self.maps[name][before]
            if after is not None:
                bucket = self.maps[name].setdefault(after, [])
                at = len(bucket)
                while at > 0 and self.position[id(bucket[at - 1])] > position:
                    at -= 1
                bucket.insert(at, record)

    def lookup(self, name, key, changed=()):
        """The records whose key is now `key`, in list order. `changed` holds
        the records the running request has changed (of any list)."""
        key_of = self.keys[name]
        found = [r for r in self.maps[name].get(key, ()) if key_of(r) == key]
        extra = []
        seen = {id(r) for r in found}
        for record in changed:
            if id(record) in self.position and id(record) not in seen and key_of(record) == key:
                extra.append((self.position[id(record)], record))
                seen.add(id(record))
        records = self.records or []
        for position in range(self.count, len(records)):
            record = records[position]
            if id(record) not in seen and key_of(record) == key:
                extra.append((position, record))
        if not extra:
            return found
        merged = [(self.position[id(r)], r) for r in found] + extra
        merged.sort(key=lambda pair: pair[0])
        return [r for _, r in merged]

    def check(self):
        """Whether the index agrees with an index built anew (for tests)."""
        fresh = ListIndex({})
        fresh.keys = self.keys
        fresh._clear()
        fresh.sync(self.records or [])
        mine = {name: {k: [id(r) for r in v] for k, v in m.items()} for name, m in self.maps.items()}
        theirs = {name: {k: [id(r) for r in v] for k, v in m.items()} for name, m in fresh.maps.items()}
        return mine == theirs and self.count == fresh.count
