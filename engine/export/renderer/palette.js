  // ---- palette and theme ----

  var PALETTE = {
    red: ['#FF3B30', '#FF453A'], orange: ['#FF9500', '#FF9F0A'], yellow: ['#FFCC00', '#FFD60A'],
    green: ['#34C759', '#30D158'], mint: ['#00C7BE', '#63E6E2'], teal: ['#30B0C7', '#5AC8E0'],
    cyan: ['#32ADE6', '#64D2FF'], blue: ['#007AFF', '#0A84FF'], indigo: ['#5856D6', '#5E5CE6'],
    purple: ['#AF52DE', '#BF5AF2'], pink: ['#FF2D55', '#FF375F'], brown: ['#A2845E', '#AC8E68'],
    gray: ['#8E8E93', '#98989D'], black: ['#000000', '#000000'], white: ['#FFFFFF', '#FFFFFF']
  };
  var THEME_NAMES = ['red', 'orange', 'yellow', 'green', 'mint', 'teal', 'cyan', 'blue', 'indigo',
    'purple', 'pink', 'brown', 'gray'];
  var ROLES = { primary: 'var(--tq-text)', secondary: 'var(--tq-secondary)', accent: 'var(--tq-accent)' };

  // Surface variables: light, dark, print (null keeps the screen value).
  var SURFACES = [
    ['--tq-bg', '#ffffff', '#1e1e1e', '#ffffff'],
    ['--tq-card', '#ffffff', '#2a2a2c', '#ffffff'],
    ['--tq-window', '#ececec', '#323234', '#ffffff'],
    ['--tq-text', '#1d1d1f', '#f5f5f7', '#1d1d1f'],
    ['--tq-secondary', '#8a8a8e', '#98989d', '#6b6b70'],
    ['--tq-secondary-rgb', '138, 138, 142', '152, 152, 157', '107, 107, 112'],
    ['--tq-edge', '#666666', '#adadad', '#555555'],
    ['--tq-accent', '#007aff', '#0a84ff', null],
    ['--tq-dark', '0', '1', '0'],
    ['--tq-accent-rgb', '0, 122, 255', '10, 132, 255', null],
    ['--tq-node-fill', '#ffffff', '#2c2c2e', '#ffffff'],
    ['--tq-node-stroke', 'rgba(138, 138, 142, 0.55)', 'rgba(152, 152, 157, 0.55)', 'rgba(90, 90, 95, 0.65)'],
    ['--tq-dot', 'rgba(0, 0, 0, 0.16)', 'rgba(255, 255, 255, 0.16)', null],
    ['--tq-note-fill', 'rgba(255, 204, 0, 0.18)', 'rgba(255, 214, 10, 0.16)', null],
    ['--tq-note-stroke', 'rgba(255, 204, 0, 0.55)', 'rgba(255, 214, 10, 0.5)', null],
    ['--tq-mind-root-stroke', 'rgba(138, 138, 142, ' + DRAWING.mindRootStrokeAlpha + ')',
      'rgba(152, 152, 157, ' + DRAWING.mindRootStrokeAlphaDark + ')', 'rgba(107, 107, 112, ' + DRAWING.mindRootStrokeAlpha + ')'],
    // The five alerts: note, tip, important, warning, caution.
    ['--tq-alert-note', '#0969da', '#4493f8', null],
    ['--tq-alert-tip', '#1a7f37', '#3fb950', null],
    ['--tq-alert-important', '#8250df', '#ab7df8', null],
    ['--tq-alert-warning', '#9a6700', '#d29922', null],
    ['--tq-alert-caution', '#d1242f', '#f85149', null]
  ].concat(['Keyword', 'Type', 'String', 'Comment', 'Number', 'Function', 'Preprocessor', 'Variable'].map(function (name) {
    // Code colours by token, shared with the app's table: light, then dark.
    var c = DRAWING['code' + name];
    return ['--tq-tok-' + name.toLowerCase(), 'rgb(' + c.slice(0, 3).join(', ') + ')', 'rgb(' + c.slice(3).join(', ') + ')', null];
  }));

  var SEQUENCES = {
    chart: ['blue', 'green', 'orange', 'purple', 'pink', 'red', 'teal', 'indigo', 'yellow', 'brown', 'mint', 'cyan'],
    git: ['blue', 'green', 'orange', 'purple', 'pink', 'teal'],
    section: ['blue', 'teal', 'orange', 'purple', 'pink', 'green']
  };
  var MIND_COLOURS = ['#E8743B', '#EAB308', '#E0457B', '#9333EA', '#2D86E0', '#159C7B'];

  function seqIndex(i, n) { i = Math.floor(num(i)); return ((i % n) + n) % n; }
  // Past the twelfth, rounds of darker and lighter shades, each starting five hues on, as the
  // image draws them: no colour comes back.
  function chartColor(i) {
    i = Math.floor(num(i));
    var round = i >= 12 ? Math.floor(i / 12) : 0, k = seqIndex(i + 5 * round, 12);
    var base = 'var(--tq-chart-' + k + ', var(--tq-' + SEQUENCES.chart[k] + '))';
    if (!round) return base;
    var darker = round % 2 === 1, amount = 1 - (darker ? 0.65 : 0.6) * Math.pow(0.75, Math.min(Math.floor((round - 1) / 2), 64));
    return 'color-mix(in srgb, ' + base + ' ' + fmt((1 - amount) * 100) + '%, ' + (darker ? 'black' : 'white') + ')';
  }
  function gitColor(i) { var k = seqIndex(i, 6); return 'var(--tq-git-' + k + ', var(--tq-' + SEQUENCES.git[k] + '))'; }
  function sectionColor(i) { var k = seqIndex(i, 6); return 'var(--tq-section-' + k + ', var(--tq-' + SEQUENCES.section[k] + '))'; }
  function branchColor(i) { var k = seqIndex(i, 6); return 'var(--tq-mind-' + k + ', ' + MIND_COLOURS[k] + ')'; }
  function branchTint(i, p) { return 'color-mix(in srgb, ' + branchColor(i) + ' ' + p + '%, transparent)'; }
  // Colours laid one over the next at their alphas ([colour, alpha] pairs, lowest first) on the page.
  function layered(layers) {
    return layers.reduce(function (below, l) { return 'color-mix(in srgb, ' + l[0] + ' ' + fmt(l[1] * 100) + '%, ' + below + ')'; }, 'var(--tq-bg)');
  }
  // Text on a colour: white where it reaches 4.5:1 (relative luminance up to 1.05 / 4.5 - 0.05),
  // else black, which then reaches more. The browser works it out, so palette files and the dark
  // scheme pick their own ink.
  function contrastInk(seen) {
    var v = 'clamp(0, calc((0.18334 - (0.2126 * r + 0.7152 * g + 0.0722 * b)) * 100000), 1)';
    return 'color(from ' + seen + ' srgb-linear ' + v + ' ' + v + ' ' + v + ')';
  }
  // The CSS colour of a colour role of the shared drawing table.
  var INKS = { text: 'var(--tq-text)', secondary: 'var(--tq-secondary)', tertiary: 'var(--tq-secondary)', edge: 'var(--tq-edge)',
    background: 'var(--tq-bg)', surface: 'var(--tq-card)' };
  function inkColor(role) { return INKS[role]; }
  function dashText(dash) { return dash.map(fmt).join(' '); }
  function secondaryWash(a) { return 'rgba(var(--tq-secondary-rgb), ' + a + ')'; }
  function accentWash(a) { return 'rgba(var(--tq-accent-rgb), ' + a + ')'; }

  // Colours come from documents and palette files: only plain colour values pass, so a value can
  // neither fetch anything (url()) nor break out of its declaration into new rules.
  function safeColor(value) {
    var v = String(value).trim();
    if (!v || /[;{}<>"'\\]|url\s*\(/i.test(v)) return null;
    if (/^#[0-9a-f]{3,8}$/i.test(v)) return v;
    if (/^(rgb|hsl)a?\(\s*[-+0-9.,%\s\/a-z]*\)$/i.test(v) && !/[a-z]{4,}/i.test(v.slice(4))) return v;
    if (/^[a-z]+$/i.test(v)) return v;
    if (/^var\(--tq-[a-z0-9-]+\)$/.test(v)) return v;
    return null;
  }

  function paletteName(v) {
    var n = v.toLowerCase();
    if (n === 'grey') n = 'gray';
    return PALETTE[n] ? n : null;
  }

  // A colour written in a diagram, as CSS; null when there is none (or it is unsafe).
  function resolveColor(value) {
    if (value === undefined || value === null) return null;
    var v = String(value).trim();
    if (!v) return null;
    var name = paletteName(v);
    if (name) return 'var(--tq-' + name + ')';
    var role = ROLES[v.toLowerCase()];
    if (role) return role;
    return safeColor(v);
  }

  function hexChannels(hex) {
    var m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(String(hex || '').trim());
    if (!m) return null;
    var h = m[1].length === 3 ? m[1].replace(/(.)/g, '$1$1') : m[1];
    return [parseInt(h.slice(0, 2), 16), parseInt(h.slice(2, 4), 16), parseInt(h.slice(4, 6), 16)];
  }

  function luminance(c) {
    var lin = c.map(function (v) { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); });
    return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
  }

  function contrastRatio(a, b) {
    var la = luminance(a), lb = luminance(b);
    return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
  }

  // The percent of ink mixed into hue, in whole steps, just enough to read at ratio on each of
  // belows; 100 when no step does. The image mixes by the same steps.
  function readablePercent(hue, ink, belows, ratio) {
    for (var p = 0; p < 100; p++) {
      // Whole channel steps, as the colour is painted.
      var mixed = hue.map(function (v, i) { return Math.round(v * (1 - p / 100) + ink[i] * p / 100); });
      if (belows.every(function (below) { return contrastRatio(mixed, below) >= ratio; })) return p;
    }
    return 100;
  }

  function surfaceValue(name, scheme) {
    for (var i = 0; i < SURFACES.length; i++) if (SURFACES[i][0] === name) return SURFACES[i][1 + scheme];
    return null;
  }

  // The channels a diagram's colour word takes in a scheme (0 light, 1 dark), where known here.
  function schemeChannels(value, scheme) {
    var v = String(value === undefined || value === null ? '' : value).trim(), name = paletteName(v);
    if (name) return hexChannels(PALETTE[name][scheme]);
    var role = { primary: '--tq-text', secondary: '--tq-secondary', accent: '--tq-accent' }[v.toLowerCase()];
    return hexChannels(role ? surfaceValue(role, scheme) : v);
  }

  // Text in a colour on a cell tinted with it at alpha, over the canvas or a card: the colour
  // moved toward the text colour of the scheme until it reads at 4.5:1 on both. A colour whose
  // channels are unknown here takes the text colour.
  function readableTint(value, alpha) {
    var css = resolveColor(value), pct = [0, 1].map(function (scheme) {
      var hue = schemeChannels(value, scheme);
      if (!hue) return null;
      var cells = ['--tq-bg', '--tq-window'].map(function (surface) {
        var under = hexChannels(surfaceValue(surface, scheme));
        return hue.map(function (v, i) { return v * alpha + under[i] * (1 - alpha); });
      });
      return readablePercent(hue, hexChannels(surfaceValue('--tq-text', scheme)), cells, 4.5);
    });
    if (!css || pct[0] === null || pct[1] === null) return 'var(--tq-text)';
    if (!pct[0] && !pct[1]) return css;
    var amount = pct[0] === pct[1] ? pct[0] + '%' : 'calc(' + pct[0] + '% + ' + (pct[1] - pct[0]) + '% * var(--tq-dark))';
    return 'color-mix(in srgb, ' + css + ', var(--tq-text) ' + amount + ')';
  }

  function toHex(c) {
    return '#' + c.map(function (v) {
      v = Math.max(0, Math.min(255, Math.round(v)));
      return (v < 16 ? '0' : '') + v.toString(16);
    }).join('');
  }

  // Fill, stroke and text colour of a node from its style.
  function nodeColors(style) {
    style = style || {};
    var fill = resolveColor(style.fill), stroke = resolveColor(style.stroke), color = resolveColor(style.color);
    var any = [style.fill, style.stroke, style.color].some(function (v) { return v !== undefined && v !== null && String(v).trim(); });
    if (!any) return { fill: 'var(--tq-node-fill)', stroke: 'var(--tq-node-stroke)', text: 'var(--tq-text)' };
    var base = null;
    if (style.fill) {
      var f = String(style.fill).trim();
      var name = paletteName(f);
      base = hexChannels(name ? PALETTE[name][0] : (f[0] === '#' ? f.toLowerCase() : ''));
    }
    return {
      fill: fill || 'var(--tq-node-fill)',
      stroke: stroke || (base ? toHex(base.map(function (v) { return v * 0.7; })) : 'var(--tq-node-stroke)'),
      text: color || (base ? (luminance(base) > 0.179 ? '#000000' : '#FFFFFF') : 'var(--tq-text)')
    };
  }

  function themeValue(value) {
    if (value === undefined || value === null) return null;
    var v = String(value).trim();
    if (!v) return null;
    var name = paletteName(v);
    if (name) return PALETTE[name][0];
    return safeColor(v);
  }

  var THEME_KEYS = THEME_NAMES.concat(['grey', 'primary', 'secondary', 'accent', 'bg', 'card', 'text', 'edge']);

  function parseTarloConfig(text) {
    var theme = {};
    String(text || '').split('\n').forEach(function (raw) {
      var line = raw.trim();
      if (!line || line[0] === '#') return;
      var eq = line.indexOf('=');
      if (eq < 0) return;
      var key = line.slice(0, eq).trim().toLowerCase();
      var value = line.slice(eq + 1).trim();
      var comment = /\s#/.exec(value);
      if (comment) value = value.slice(0, comment.index).trim();
      if (!value || THEME_KEYS.indexOf(key) < 0) return;
      theme[key === 'grey' ? 'gray' : key] = value;
    });
    return theme;
  }

  function themeVars(theme) {
    theme = theme || {};
    var vars = {};
    function set(name, value) { var v = themeValue(value); if (v) vars[name] = v; return v; }
    function withRgb(name, value) {
      var v = set(name, value);
      var c = v && hexChannels(v);
      if (c) vars[name + '-rgb'] = c.join(', ');
    }
    THEME_NAMES.forEach(function (n) { set('--tq-' + n, theme[n]); });
    set('--tq-text', theme.primary);
    withRgb('--tq-secondary', theme.secondary);
    withRgb('--tq-accent', theme.accent);
    set('--tq-bg', theme.bg);
    set('--tq-card', theme.card);
    set('--tq-text', theme.text);
    set('--tq-edge', theme.edge);
    [['chart', 'chart'], ['git', 'git'], ['section', 'section'], ['mindmap', 'mind']].forEach(function (pair) {
      var list = theme[pair[0]];
      if (Array.isArray(list)) list.forEach(function (v, i) { set('--tq-' + pair[1] + '-' + i, v); });
    });
    return vars;
  }

  function applyTheme(element, theme) {
    var style = element.style, names = [];
    for (var i = 0; i < style.length; i++) if (style[i].indexOf('--tq-') === 0) names.push(style[i]);
    names.forEach(function (n) { style.removeProperty(n); });
    var vars = themeVars(theme);
    for (var k in vars) style.setProperty(k, vars[k]);
  }

  function themeOverrideCSS(theme, selector) {
    var vars = themeVars(theme), lines = [];
    for (var k in vars) lines.push('  ' + k + ': ' + vars[k] + ';');
    return lines.length ? selector + ' {\n' + lines.join('\n') + '\n}' : '';
  }

  function paletteSet(scheme, important) {
    var bang = important ? ' !important' : '', lines = [];
    SURFACES.forEach(function (s) {
      var v = scheme === 2 ? s[3] : s[1 + scheme];
      if (v !== null) lines.push('  ' + s[0] + ': ' + v + bang + ';');
    });
    if (scheme !== 2) {
      THEME_NAMES.concat(['black', 'white']).forEach(function (n) {
        lines.push('  --tq-' + n + ': ' + PALETTE[n][scheme] + ';');
      });
    }
    return lines.join('\n');
  }

  // Light by default, dark on request or by the system, neutral surfaces on paper.
  function paletteRules(sel) {
    return sel + ' {\n  color-scheme: light dark;\n' + paletteSet(0) + '\n}\n' +
      '[data-theme="dark"] ' + sel + ' {\n' + paletteSet(1) + '\n}\n' +
      '@media (prefers-color-scheme: dark) {\n:root:not([data-theme="light"]) ' + sel + ' {\n' + paletteSet(1) + '\n}\n}\n' +
      '@media print {\n' + sel + ' {\n  color-scheme: light !important;\n' + paletteSet(2, true) + '\n}\n}';
  }

  internal.resolveColor = resolveColor;
  internal.readableTint = readableTint;
  internal.readablePercent = readablePercent;
  internal.contrastRatio = contrastRatio;
  internal.schemeChannels = schemeChannels;
  internal.nodeColors = nodeColors;
  internal.safeColor = safeColor;
