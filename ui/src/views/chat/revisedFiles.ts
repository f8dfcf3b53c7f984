// File texts by name, each with a revision: a number that changes whenever the file's text does
// and is never given twice, so that a reader can tell a file is unchanged without comparing its
// whole text (a string comparison costs a whole pass over both texts in some engines).
export class RevisedFiles extends Map<string, string> {
  private readonly revisions = new Map<string, number>();
  private lastRevision = 0;

  constructor(files: Iterable<readonly [string, string]> = []) {
    super();
    for (const [name, text] of files) this.set(name, text);
  }

  override set(name: string, text: string): this {
    if (super.get(name) === text && this.revisions.has(name)) return this;
    this.revisions.set(name, ++this.lastRevision);
    return super.set(name, text);
  }

  override delete(name: string): boolean {
    this.revisions.delete(name);
    return super.delete(name);
  }

  override clear(): void {
    this.revisions.clear();
    super.clear();
  }

  // The file's revision; undefined for a file not held.
  revision(name: string): number | undefined {
    return this.revisions.get(name);
  }
}
