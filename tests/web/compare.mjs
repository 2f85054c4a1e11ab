// Compares two screenshots of the same scene, allowing for animation: both are scaled to a grid
// of 16x16-pixel cells (in the browser, which decodes PNG), and the pictures are the same when
// few cells differ much in mean colour. Moving clouds, sparkles and swaying animals change a
// few cells; another scene, a missing layer or a wrong scale changes most of them.
import fs from 'node:fs';

export async function compare(browser, fileA, fileB, limit = 0.12) {
  const page = await browser.newPage();
  try {
    const a = 'data:image/png;base64,' + fs.readFileSync(fileA).toString('base64');
    const b = 'data:image/png;base64,' + fs.readFileSync(fileB).toString('base64');
    const r = await page.evaluate(async (a, b, limit) => {
      const load = (src) => new Promise((ok, bad) => {
        const i = new Image();
        i.onload = () => ok(i);
        i.onerror = () => bad(new Error('cannot decode'));
        i.src = src;
      });
      const [ia, ib] = await Promise.all([load(a), load(b)]);
      if (ia.width !== ib.width || ia.height !== ib.height)
        return { same: false, summary: `sizes ${ia.width}x${ia.height} and ${ib.width}x${ib.height}` };
      const cw = Math.ceil(ia.width / 16), ch = Math.ceil(ia.height / 16);
      const cells = (img) => {
        const c = document.createElement('canvas');
        c.width = cw; c.height = ch;
        const g = c.getContext('2d');
        g.imageSmoothingQuality = 'high';
        g.drawImage(img, 0, 0, cw, ch);
        return g.getImageData(0, 0, cw, ch).data;
      };
      const da = cells(ia), db = cells(ib);
      let differ = 0;
      for (let i = 0; i < da.length; i += 4) {
        const d = Math.abs(da[i] - db[i]) + Math.abs(da[i + 1] - db[i + 1]) + Math.abs(da[i + 2] - db[i + 2]);
        if (d > 90) differ++;
      }
      const share = differ / (cw * ch);
      return { same: share <= limit, share, summary: `${(share * 100).toFixed(1)}% of ${cw * ch} cells differ (limit ${limit * 100}%)` };
    }, a, b, limit);
    return r;
  } finally {
    await page.close();
  }
}
