// The pixi.js peer: draws a recorded stretch of the game's frames (bench_peers --record; the
// format is in bench/peers/DrawRecording.h) as a tree of pixi sprites, one recorded frame per
// animation frame, cycling. ?mode=tuned (the default) or ?mode=default; ?frames=N stops after
// N frames (0: never). Served by tests/web/peers.mjs: /recording is the file, /tex/ID its
// pictures. window.peer reports { ready, frames, error, mode, drawCalls }.
(() => {
  const q = new URLSearchParams(location.search);
  const mode = q.get('mode') === 'default' ? 'default' : 'tuned';
  const stopAfter = Number(q.get('frames') || 0);
  const peer = (window.peer = { ready: false, frames: 0, error: null, mode });

  function parse(buf) {
    const bytes = new Uint8Array(buf);
    let at = 0;
    const header = { pictures: [] };
    const line = () => {
      const end = bytes.indexOf(10, at);
      if (end < 0) throw new Error('truncated header');
      const s = new TextDecoder().decode(bytes.subarray(at, end));
      at = end + 1;
      return s;
    };
    if (line() !== 'apdraw 1') throw new Error('not a draw recording');
    for (;;) {
      const l = line().split(' ');
      if (l[0] === 'size') { header.width = +l[1]; header.height = +l[2]; }
      else if (l[0] === 'texture') header.pictures.push({ id: +l[1], width: +l[2], height: +l[3], drawn: l[4] === 'drawn' });
      else if (l[0] === 'frames') { header.frames = +l[1]; break; }
      else throw new Error('unexpected line ' + l.join(' '));
    }
    const dv = new DataView(buf);
    const frames = [];
    for (let f = 0; f < header.frames; f++) {
      const nb = dv.getUint32(at, true), nv = dv.getUint32(at + 4, true), ni = dv.getUint32(at + 8, true);
      at += 12;
      const batches = [];
      for (let i = 0; i < nb; i++, at += 16)
        batches.push({ texture: dv.getInt32(at, true), blend: dv.getUint32(at + 4, true),
                       first: dv.getUint32(at + 8, true), count: dv.getUint32(at + 12, true) });
      const xyuv = new Float32Array(nv * 4), rgba = new Uint8Array(nv * 4);
      for (let i = 0; i < nv; i++, at += 20) {
        for (let k = 0; k < 4; k++) xyuv[i * 4 + k] = dv.getFloat32(at + 4 * k, true);
        for (let k = 0; k < 4; k++) rgba[i * 4 + k] = bytes[at + 16 + k];
      }
      const idx = new Uint32Array(ni);
      for (let i = 0; i < ni; i++, at += 4) idx[i] = dv.getUint32(at, true);
      frames.push({ batches, xyuv, rgba, idx });
    }
    return { header, frames };
  }

  // One recorded frame as nodes: a sprite per quad (its texture's frame and the affine map
  // from the frame's texels to window pixels), a mesh per run of other triangles.
  function nodesOf(fr, pics) {
    const out = [];
    const { xyuv, rgba, idx } = fr;
    for (const b of fr.batches) {
      const pic = b.texture >= 0 ? pics[b.texture] : null;
      const W = pic ? pic.width : 1, H = pic ? pic.height : 1;
      let tris = [];
      const flushMesh = () => {
        if (!tris.length) return;
        const used = [...new Set(tris)];
        const at = new Map(used.map((v, i) => [v, i]));
        const vertices = new Float32Array(used.length * 2), uvs = new Float32Array(used.length * 2);
        used.forEach((v, i) => { vertices[2 * i] = xyuv[4 * v]; vertices[2 * i + 1] = xyuv[4 * v + 1];
                                 uvs[2 * i] = xyuv[4 * v + 2]; uvs[2 * i + 1] = xyuv[4 * v + 3]; });
        const v0 = tris[0];
        out.push({ mesh: true, texture: b.texture, blend: b.blend, vertices, uvs,
                   indices: new Uint16Array(tris.map((v) => at.get(v))),
                   tint: (rgba[4 * v0] << 16) | (rgba[4 * v0 + 1] << 8) | rgba[4 * v0 + 2], alpha: rgba[4 * v0 + 3] / 255 });
        tris = [];
      };
      for (let k = 0; k < b.count;) {
        const i = b.first + k, q0 = idx[i];
        const quad = k + 6 <= b.count && idx[i + 1] === q0 + 1 && idx[i + 2] === q0 + 2 &&
                     idx[i + 3] === q0 + 2 && idx[i + 4] === q0 + 1 && idx[i + 5] === q0 + 3;
        if (!quad) { tris.push(idx[i], idx[i + 1], idx[i + 2]); k += 3; continue; }
        flushMesh();
        k += 6;
        const P = (c) => [xyuv[4 * (q0 + c)], xyuv[4 * (q0 + c) + 1], xyuv[4 * (q0 + c) + 2] * W, xyuv[4 * (q0 + c) + 3] * H];
        const c = [P(0), P(1), P(2), P(3)];
        let u0 = Math.min(...c.map((p) => p[2])), u1 = Math.max(...c.map((p) => p[2]));
        let v0 = Math.min(...c.map((p) => p[3])), v1 = Math.max(...c.map((p) => p[3]));
        // Texel (u, v) -> pixel: x = a(u-u0) + c(v-v0) + tx, y = b(u-u0) + d(v-v0) + ty, from
        // three corners; a quad over no texel area (one stretched texel) maps its corners.
        const [A, B, C] = [c[0], c[1], c[2]];
        const du1 = B[2] - A[2], dv1 = B[3] - A[3], du2 = C[2] - A[2], dv2 = C[3] - A[3];
        const det = du1 * dv2 - du2 * dv1;
        let m;
        if (Math.abs(det) > 1e-6 && u1 - u0 > 1e-4 && v1 - v0 > 1e-4) {
          const ia = dv2 / det, ib = -du2 / det, ic = -dv1 / det, id = du1 / det;
          const dx1 = B[0] - A[0], dy1 = B[1] - A[1], dx2 = C[0] - A[0], dy2 = C[1] - A[1];
          const a = dx1 * ia + dx2 * ic, cc = dx1 * ib + dx2 * id;
          const bb = dy1 * ia + dy2 * ic, d = dy1 * ib + dy2 * id;
          m = [a, bb, cc, d, A[0] + a * (u0 - A[2]) + cc * (v0 - A[3]), A[1] + bb * (u0 - A[2]) + d * (v0 - A[3])];
        } else {
          // Corners are bottom-left, bottom-right, top-left, top-right.
          if (u1 - u0 < 1e-4) u1 = u0 + 1e-3;
          if (v1 - v0 < 1e-4) v1 = v0 + 1e-3;
          const w = u1 - u0, h = v1 - v0;
          m = [(c[3][0] - c[2][0]) / w, (c[3][1] - c[2][1]) / w, (c[0][0] - c[2][0]) / h, (c[0][1] - c[2][1]) / h, c[2][0], c[2][1]];
        }
        const r = 4 * q0;
        out.push({ mesh: false, texture: b.texture, blend: b.blend, frame: [u0, v0, u1 - u0, v1 - v0], m,
                   tint: (rgba[r] << 16) | (rgba[r + 1] << 8) | rgba[r + 2], alpha: rgba[r + 3] / 255 });
      }
      flushMesh();
    }
    return out;
  }

  async function main() {
    const buf = await (await fetch('recording')).arrayBuffer();
    const { header, frames } = parse(buf);
    const W = header.width, H = header.height;
    let app, renderer;
    const canvas = document.createElement('canvas');
    canvas.width = W; canvas.height = H;
    document.body.appendChild(canvas);
    if (mode === 'tuned') {
      PIXI.BatchRenderer.defaultMaxTextures = Number(q.get('maxTextures') || 1);
      // One opaque WebGL context with no antialiasing, depth or stencil buffer; pixi's batcher
      // draws sprites of up to its texture-unit count of textures in one call.
      const context = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false,
        stencil: false, premultipliedAlpha: true, preserveDrawingBuffer: false, powerPreference: 'high-performance' });
      renderer = new PIXI.Renderer({ view: canvas, context, width: W, height: H, antialias: false,
        backgroundColor: 0x000000, backgroundAlpha: 1, resolution: 1, autoDensity: false });
    } else {
      app = new PIXI.Application({ view: canvas, width: W, height: H });
      app.ticker.stop();
      renderer = app.renderer;
    }
    // Every picture of the recording is loaded, as the SDL peer loads them.
    const images = await Promise.all(header.pictures.map((p) => new Promise((ok, fail) => {
      const img = new Image();
      img.onload = () => ok(img);
      img.onerror = () => fail(new Error('cannot load picture ' + p.id));
      img.src = 'tex/' + p.id;
    })));
    const linear = { scaleMode: PIXI.SCALE_MODES.LINEAR };
    const base = images.map((img) => PIXI.BaseTexture.from(img, linear));
    // Tuned: the pictures the frames draw are copied into as few sheets as fit (shelves, each
    // picture with a one-texel ring of its own edge texels, so filtering at its edges samples
    // what clamping would), and pixi's batcher takes one texture per draw call: the batch
    // shader's choice among several textures costs every pixel on a software rasteriser.
    const place = header.pictures.map(() => null);
    const sheets = [];
    if (mode === 'tuned') {
      const S = Math.min(4096, renderer.gl.getParameter(renderer.gl.MAX_TEXTURE_SIZE));
      const order = header.pictures.filter((p) => p.drawn && p.width + 2 <= S && p.height + 2 <= S)
        .sort((a, b) => b.height - a.height);
      let sheet = null, x = 0, y = 0, shelf = 0;
      const open = () => { sheet = { canvas: document.createElement('canvas'), parts: [], used: 0 }; sheets.push(sheet); x = 0; y = 0; shelf = 0; };
      for (const p of order) {
        const w = p.width + 2, h = p.height + 2;
        if (!sheet) open();
        if (x + w > S) { x = 0; y += shelf; shelf = 0; }
        if (y + h > S) open();
        sheet.parts.push({ p, x: x + 1, y: y + 1 });
        place[p.id] = { sheet: sheets.length - 1, x: x + 1, y: y + 1 };
        x += w; shelf = Math.max(shelf, h); sheet.used = Math.max(sheet.used, y + h);
      }
      for (const sh of sheets) {
        sh.canvas.width = S; sh.canvas.height = sh.used;
        const ctx = sh.canvas.getContext('2d');
        for (const { p, x: px, y: py } of sh.parts) {
          const img = images[p.id], w = p.width, h = p.height;
          ctx.drawImage(img, px, py);
          ctx.drawImage(img, 0, 0, w, 1, px, py - 1, w, 1);
          ctx.drawImage(img, 0, h - 1, w, 1, px, py + h, w, 1);
          ctx.drawImage(img, 0, 0, 1, h, px - 1, py, 1, h);
          ctx.drawImage(img, w - 1, 0, 1, h, px + w, py, 1, h);
        }
        sh.base = PIXI.BaseTexture.from(sh.canvas, linear);
      }
    }
    for (const b of base) renderer.texture.bind(b);  // uploaded before the first frame
    for (const sh of sheets) renderer.texture.bind(sh.base);
    peer.sheets = sheets.map((sh) => `${sh.canvas.width}x${sh.canvas.height}`);
    const texCache = new Map();
    const textureOf = (n) => {
      if (n.texture < 0) return PIXI.Texture.WHITE;
      const key = n.texture + ':' + n.frame.join(',');
      let t = texCache.get(key);
      if (!t) {
        const pic = header.pictures[n.texture], at = place[n.texture];
        const bt = at ? sheets[at.sheet].base : base[n.texture];
        const ox = at ? at.x : 0, oy = at ? at.y : 0;
        const [x, y, w, h] = n.frame;
        const fx = Math.max(0, Math.min(x, pic.width)), fy = Math.max(0, Math.min(y, pic.height));
        t = new PIXI.Texture(bt, new PIXI.Rectangle(ox + fx, oy + fy, Math.max(1e-3, Math.min(w, pic.width - fx)),
                                                    Math.max(1e-3, Math.min(h, pic.height - fy))));
        texCache.set(key, t);
      }
      return t;
    };
    // A mesh samples its picture's place in a sheet through its texture coordinates.
    const wholes = new Map();
    const whole = (id) => {
      if (!wholes.has(id)) {
        const at = place[id], pic = header.pictures[id];
        wholes.set(id, at ? new PIXI.Texture(sheets[at.sheet].base, new PIXI.Rectangle(at.x, at.y, pic.width, pic.height))
                          : new PIXI.Texture(base[id]));
      }
      return wholes.get(id);
    };
    const trees = frames.map((f) => nodesOf(f, header.pictures));
    const stage = new PIXI.Container();
    const sprites = [];
    const matrix = new PIXI.Matrix();
    let meshes = [];
    const show = (nodes) => {
      for (const m of meshes) { stage.removeChild(m); m.destroy(); }
      meshes = [];
      let used = 0;
      stage.removeChildren();
      for (const n of nodes) {
        if (n.mesh) {
          const mesh = new PIXI.SimpleMesh(n.texture >= 0 ? whole(n.texture) : PIXI.Texture.WHITE,
                                           n.vertices, n.uvs, n.indices, PIXI.DRAW_MODES.TRIANGLES);
          mesh.tint = n.tint; mesh.alpha = n.alpha;
          mesh.blendMode = n.blend ? PIXI.BLEND_MODES.ADD : PIXI.BLEND_MODES.NORMAL;
          meshes.push(mesh);
          stage.addChild(mesh);
          continue;
        }
        const s = sprites[used] || (sprites[used] = new PIXI.Sprite());
        used++;
        const t = textureOf(n);
        s.texture = t;
        // A white texture stands for colour only: scale its texels to the frame's box.
        const sx = n.texture < 0 ? n.frame[2] / t.width : 1, sy = n.texture < 0 ? n.frame[3] / t.height : 1;
        matrix.set(n.m[0] * sx, n.m[1] * sx, n.m[2] * sy, n.m[3] * sy, n.m[4], n.m[5]);
        s.transform.setFromMatrix(matrix);
        s.tint = n.tint;
        s.alpha = n.alpha;
        s.blendMode = n.blend ? PIXI.BLEND_MODES.ADD : PIXI.BLEND_MODES.NORMAL;
        stage.addChild(s);
      }
    };
    let i = 0;
    // Where the page's time goes: building the frame's tree, and pixi's render call.
    peer.treeMs = 0; peer.renderMs = 0; peer.drawCalls = 0;
    const gl = renderer.gl, drawElements = gl.drawElements.bind(gl);
    gl.drawElements = (...a) => { peer.drawCalls++; return drawElements(...a); };
    const tick = () => {
      const t0 = performance.now();
      show(trees[i % trees.length]);
      const t1 = performance.now();
      renderer.render(stage);
      peer.treeMs += t1 - t0;
      peer.renderMs += performance.now() - t1;
      i++;
      peer.frames = i;
      if (!stopAfter || i < stopAfter) requestAnimationFrame(tick);
      else peer.done = true;
    };
    peer.width = W; peer.height = H; peer.recorded = frames.length;
    peer.ready = true;
    peer.pixels = () => {  // the last frame drawn, drawn again and read back (RGBA rows, top first)
      show(trees[(i - 1 + trees.length) % trees.length]);
      renderer.render(stage);
      const gl = renderer.gl, px = new Uint8Array(W * H * 4);
      gl.readPixels(0, 0, W, H, gl.RGBA, gl.UNSIGNED_BYTE, px);
      const rows = new Uint8Array(W * H * 4);
      for (let y = 0; y < H; y++) rows.set(px.subarray((H - 1 - y) * W * 4, (H - y) * W * 4), y * W * 4);
      let s = '';
      for (let k = 0; k < rows.length; k += 0x8000) s += String.fromCharCode(...rows.subarray(k, k + 0x8000));
      return btoa(s);
    };
    requestAnimationFrame(tick);
  }
  main().catch((e) => { peer.error = String(e && e.stack || e); });
})();
