// The print preview: the one-page report laid out by the core (its boxes, lines, wrapping and clipping)
// with the browser's text widths, drawn as SVG in report units on a sheet of 210 × 297 mm, so that the
// browser's print and "save as PDF" give the page with every box where the desktop program prints it.

const svgNs = 'http://www.w3.org/2000/svg';
// Measured at this size in pixels and scaled; the desktop sets its faces in sixteenths of a unit.
const measureSize = 160;

function faces(family) {
  const name = family === '宋体' ? '--song' : '--hei';
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

// The em size in report units of a font of `points`, as the desktop program sets it.
function emUnits(points) {
  return Math.round(points * 96 / 72 * 16) / 16;
}

export class Preview {
  constructor(core, elements) {
    this.core = core;
    this.elements = elements;
    this.context = document.createElement('canvas').getContext('2d');
    // Glyphs as the face has them by default, without the forms a language would pick (full-width
    // quotes in Chinese): the desktop program sets its text so.
    this.context.lang = 'en';
    this.context.fontKerning = 'none';
    elements.close.addEventListener('click', () => this.close());
    elements.print.addEventListener('click', () => window.print());
    elements.root.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        this.close();
      }
    });
  }

  fontOf(family, points, bold) {
    return `${bold ? 'bold ' : ''}${measureSize}px ${faces(family)}`;
  }

  // Width in report units of one UTF-16 unit set in the font.
  measure(family, points, bold, unit) {
    this.context.font = this.fontOf(family, points, bold);
    return this.context.measureText(String.fromCharCode(unit)).width * emUnits(points) / measureSize;
  }

  // Where the baseline lies below a line's top: the line box of the face centred in the line's height.
  baseline(family, points, bold, lineHeight) {
    this.context.font = this.fontOf(family, points, bold);
    const metrics = this.context.measureText('国');
    const scale = emUnits(points) / measureSize;
    const ascent = metrics.fontBoundingBoxAscent * scale;
    const descent = metrics.fontBoundingBoxDescent * scale;
    return (lineHeight - (ascent + descent)) / 2 + ascent;
  }

  async show() {
    await document.fonts.ready;
    const page = this.core.preview((family, points, bold, unit) => this.measure(family, points, bold, unit));
    this.elements.title.textContent = `预览 - ${page.title}`;
    const width = page.widthMm * page.unitsPerMm;
    const height = page.heightMm * page.unitsPerMm;
    const svg = document.createElementNS(svgNs, 'svg');
    svg.setAttribute('width', `${page.widthMm}mm`);
    svg.setAttribute('height', `${page.heightMm}mm`);
    svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
    svg.setAttribute('role', 'img');
    svg.setAttribute('lang', 'en');
    svg.setAttribute('aria-label', page.title);
    const defs = document.createElementNS(svgNs, 'defs');
    svg.append(defs);
    page.boxes.forEach((box, n) => {
      const r = box.rect;
      const clip = document.createElementNS(svgNs, 'clipPath');
      clip.id = `box-${n}`;
      const clipRect = document.createElementNS(svgNs, 'rect');
      for (const [k, v] of [['x', r.left], ['y', r.top], ['width', r.width], ['height', r.height]]) {
        clipRect.setAttribute(k, v);
      }
      clip.append(clipRect);
      defs.append(clip);
      const group = document.createElementNS(svgNs, 'g');
      group.setAttribute('clip-path', `url(#box-${n})`);
      const size = emUnits(box.points);
      const baseline = this.baseline(box.family, box.points, box.bold, box.lineHeight);
      for (const line of box.lines) {
        // Each character at the place the layout's widths give it, so that no rounding of the browser's
        // own advances moves the end of a line.
        const xs = [];
        let x = line.x;
        for (let i = 0; i < line.text.length; i++) {
          xs.push(x.toFixed(3));
          x += this.measure(box.family, box.points, box.bold, line.text.charCodeAt(i));
        }
        const text = document.createElementNS(svgNs, 'text');
        text.setAttribute('x', xs.join(' '));
        text.setAttribute('y', line.top + baseline);
        text.setAttribute('font-size', size);
        text.setAttribute('font-family', faces(box.family));
        if (box.bold) {
          text.setAttribute('font-weight', 'bold');
        }
        text.setAttribute('xml:space', 'preserve');
        text.style.whiteSpace = 'pre';
        text.style.fontKerning = 'none';
        text.style.fontFeatureSettings = '"locl" 0';
        text.textContent = line.text;
        group.append(text);
      }
      svg.append(group);
      if (box.cut) {
        // On screen only (the print leaves it out): this box's text is cut off on paper.
        const mark = document.createElementNS(svgNs, 'rect');
        for (const [k, v] of [['x', r.left - 2], ['y', r.top - 2], ['width', r.width + 4], ['height', r.height + 4]]) {
          mark.setAttribute(k, v);
        }
        mark.setAttribute('class', 'cut-mark');
        svg.append(mark);
      }
      const sides = [[8, r.left, r.top, r.left + r.width, r.top], [1, r.left + r.width, r.top, r.left + r.width, r.top + r.height],
                     [2, r.left, r.top + r.height, r.left + r.width, r.top + r.height], [4, r.left, r.top, r.left, r.top + r.height]];
      for (const [bit, x1, y1, x2, y2] of sides) {
        if ((box.frameSides & bit) !== 0 && box.frameWidth > 0) {
          const edge = document.createElementNS(svgNs, 'line');
          for (const [k, v] of [['x1', x1], ['y1', y1], ['x2', x2], ['y2', y2]]) {
            edge.setAttribute(k, v);
          }
          edge.setAttribute('stroke', '#000');
          edge.setAttribute('stroke-width', box.frameWidth);
          edge.setAttribute('stroke-linecap', 'square');
          svg.append(edge);
        }
      }
    });
    this.elements.sheet.replaceChildren(svg);
    const cut = page.boxes.filter((box) => box.cut).length;
    this.elements.status.textContent = cut > 0 ? `有 ${cut} 个栏目内容超出方框，打印时将被截去` : '';
    this.elements.status.hidden = cut === 0;
    this.returnFocus = document.activeElement;
    this.elements.root.hidden = false;
    this.elements.window.inert = true;
    this.elements.print.focus();
  }

  close() {
    this.elements.root.hidden = true;
    this.elements.window.inert = false;
    this.returnFocus?.focus();
  }
}
