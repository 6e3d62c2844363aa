// Nothing typed is lost: the form's draft (the bytes its data file would hold) is kept in the browser's
// IndexedDB, written at most a second after a change. Each open page keeps a draft of its own under a
// lock it holds while it is open; a draft whose lock nobody holds was left by a page that was closed or
// crashed, and the next visit offers it.

const databaseName = 'qelvane';
const storeName = 'drafts';
const lockPrefix = 'qelvane-draft-';

function request(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

function openDatabase() {
  const open = indexedDB.open(databaseName, 1);
  open.onupgradeneeded = () => open.result.createObjectStore(storeName, { keyPath: 'id' });
  return request(open);
}

function sameBytes(a, b) {
  if (a === null || b === null) {
    return a === b;
  }
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}

export class DraftKeeper {
  constructor(core, delayMs = 1000) {
    this.core = core;
    this.delay = delayMs;
    this.id = crypto.randomUUID();
    this.timer = null;
    this.kept = null;  // what this page's draft holds, or is being written to hold
    this.writing = Promise.resolve();
  }

  async start() {
    this.db = await openDatabase();
    if (navigator.locks) {
      // Held until the page goes; the promise never settles.
      await new Promise((held) => {
        navigator.locks.request(lockPrefix + this.id, () => {
          held();
          return new Promise(() => {});
        });
      });
    }
    addEventListener('pagehide', () => this.writeNow());
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') {
        this.writeNow();
      }
    });
  }

  // Not restarted by later changes: a person typing on still has a draft a second behind.
  changed() {
    if (this.timer === null) {
      this.timer = setTimeout(() => this.writeNow(), this.delay);
    }
  }

  writeNow() {
    clearTimeout(this.timer);
    this.timer = null;
    const bytes = this.core.draftBytes();
    if (sameBytes(bytes, this.kept)) {
      return this.writing;
    }
    this.kept = bytes;
    this.writing = this.writing.then(() => this.store(bytes)).catch((error) => {
      console.error('无法保存草稿：', error.name);
    });
    return this.writing;
  }

  async store(bytes) {
    const store = this.db.transaction(storeName, 'readwrite').objectStore(storeName);
    await request(bytes === null ? store.delete(this.id) : store.put({ id: this.id, time: Date.now(), bytes }));
  }

  // The newest draft left by a page that is gone, claimed by taking its lock; null when there is none.
  async leftDraft() {
    const drafts = await request(this.db.transaction(storeName).objectStore(storeName).getAll());
    const held = new Set();
    if (navigator.locks) {
      for (const lock of (await navigator.locks.query()).held) {
        held.add(lock.name);
      }
    }
    const left = drafts.filter((d) => d.id !== this.id && !held.has(lockPrefix + d.id)).sort((a, b) => b.time - a.time);
    for (const draft of left) {
      if (!navigator.locks) {
        return draft;
      }
      const claimed = await new Promise((resolve) => {
        navigator.locks.request(lockPrefix + draft.id, { ifAvailable: true }, (lock) => {
          if (lock === null) {
            resolve(false);
            return undefined;
          }
          resolve(true);
          return new Promise(() => {});
        });
      });
      if (claimed) {
        return draft;
      }
    }
    return null;
  }

  async discard(draft) {
    await request(this.db.transaction(storeName, 'readwrite').objectStore(storeName).delete(draft.id));
  }
}
