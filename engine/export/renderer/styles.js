  // ---- the style element ----

  var stylesInjected = false;

  var COMPONENT_CSS = [
    '.tarlo-root { font-family: ' + TEXT_FONT + '; color: var(--tq-text); box-sizing: border-box; }',
    '.tarlo-root *, .tarlo-root *::before, .tarlo-root *::after { box-sizing: border-box; }',
    '.tarlo-canvas { position: relative; min-height: 320px; overflow: hidden; background-color: var(--tq-bg); cursor: grab; touch-action: none; user-select: none; }',
    '.tarlo-canvas.grabbing { cursor: grabbing; }',
    '.tarlo-stage { position: absolute; left: 0; top: 0; transform-origin: 0 0; }',
    '.tarlo-controls { position: absolute; right: 12px; bottom: 12px; display: flex; gap: 2px; padding: 3px; background: var(--tq-card); border-radius: 9px; box-shadow: 0 1px 4px rgba(0, 0, 0, 0.18); z-index: 2; }',
    '.tarlo-controls button { width: 30px; height: 28px; border: 0; border-radius: 6px; background: transparent; color: var(--tq-text); font: 14px ' + TEXT_FONT + '; cursor: pointer; }',
    '.tarlo-controls button:hover { background: rgba(var(--tq-secondary-rgb), 0.15); }',
    '.tarlo-document { max-width: 1100px; margin: 0 auto; padding: 40px 24px 64px; }',
    '.tarlo-doc-title { font-size: 30px; font-weight: 700; margin: 0 0 24px; }',
    '.tarlo-card { position: relative; background: var(--tq-window); border-radius: 14px; padding: 20px; margin-bottom: 30px; }',
    '.tarlo-diagram-wrap { overflow: visible; }',
    '.tarlo-expand-btn { position: absolute; top: 10px; right: 10px; width: 26px; height: 26px; display: flex; align-items: center; justify-content: center; border: 0; border-radius: 6px; background: var(--tq-card); color: var(--tq-text); opacity: 0.55; cursor: pointer; padding: 0; }',
    '.tarlo-expand-btn:hover { opacity: 1; }',
    '.tarlo-modal-overlay { position: fixed; inset: 0; z-index: 2000; background: rgba(15, 15, 20, 0.5); padding: 3vh 3vw; }',
    '.tarlo-modal { position: relative; width: 100%; height: 100%; border-radius: 14px; overflow: hidden; background: var(--tq-bg); }',
    '.tarlo-modal .tarlo-canvas { height: 100%; }',
    '.tarlo-modal-close { position: absolute; top: 10px; right: 10px; width: 30px; height: 30px; border: 0; border-radius: 8px; background: var(--tq-card); color: var(--tq-text); font-size: 15px; cursor: pointer; z-index: 3; }',
    '.tarlo-card-header { margin: 0 40px 12px 0; }',
    '.tarlo-card-header h2 { font-size: 16px; font-weight: 600; margin: 0; }',
    '.tarlo-card-header p { font-size: 13px; color: var(--tq-secondary); margin: 4px 0 0; }',
    '.tarlo-canvas .tarlo-diagram-wrap > .tarlo-card-header { margin-right: 0; }',
    // A long address or identifier breaks rather than running out of its block.
    '.tarlo-prose { background: color-mix(in srgb, var(--tq-window) 55%, transparent); border-radius: 10px; max-width: 760px; padding: 14px 20px; margin-bottom: 30px; overflow-wrap: anywhere; }',
    '.tarlo-reading-prose { overflow-wrap: anywhere; }',
    '.tarlo-prose p, .tarlo-prose li, .tarlo-reading-prose p, .tarlo-reading-prose li { font-size: 15px; line-height: 1.55; }',
    '.tarlo-prose p, .tarlo-reading-prose p { margin: 0 0 12px; }',
    '.tarlo-prose-plain { white-space: pre-wrap; }',
    ':is(.tarlo-prose, .tarlo-reading-prose) li:has(> input[type=checkbox]) { list-style: none; }',
    'span.tarlo-image-missing { display: inline-block; padding: 10px 14px; border: 1px dashed rgba(var(--tq-secondary-rgb), 0.5); border-radius: 8px; color: var(--tq-secondary); font-size: 13px; }',
    '.tarlo-root .markdown-alert { margin: 0 0 12px; padding: 6px 14px; border-left: 4px solid var(--tq-alert); }',
    '.tarlo-root .markdown-alert > :last-child { margin-bottom: 0; }',
    '.tarlo-root .markdown-alert-title { font-weight: 600; color: var(--tq-alert); margin: 0 0 6px; }',
    '.tarlo-root .markdown-alert-note { --tq-alert: var(--tq-alert-note); }',
    '.tarlo-root .markdown-alert-tip { --tq-alert: var(--tq-alert-tip); }',
    '.tarlo-root .markdown-alert-important { --tq-alert: var(--tq-alert-important); }',
    '.tarlo-root .markdown-alert-warning { --tq-alert: var(--tq-alert-warning); }',
    '.tarlo-root .markdown-alert-caution { --tq-alert: var(--tq-alert-caution); }',
    ['keyword', 'type', 'string', 'comment', 'number', 'function', 'preprocessor', 'variable'].map(function (t) {
      return '.tarlo-root pre .tok-' + t + ' { color: var(--tq-tok-' + t + '); }\n::highlight(tarlo-tok-' + t + ') { color: var(--tq-tok-' + t + '); }';
    }).join('\n'),
    '.tarlo-root pre .tok-comment { font-style: italic; }',
    '.tarlo-root section.footnotes { margin-top: 24px; padding-top: 8px; border-top: 1px solid rgba(var(--tq-secondary-rgb), 0.3); font-size: 13px; }',
    '.tarlo-root section.footnotes p, .tarlo-root section.footnotes li { font-size: 13px; }',
    '.tarlo-root .footnote-ref a, .tarlo-root .footnote-backref { text-decoration: none; }',
    '.tarlo-image-placeholder { display: inline-block; padding: 10px 14px; border: 1px dashed rgba(var(--tq-secondary-rgb), 0.5); border-radius: 8px; color: var(--tq-secondary); font-size: 13px; }',
    // Each paragraph takes the direction of its first letter, so Hebrew or Arabic prose reads right to left.
    ':is(.tarlo-prose, .tarlo-reading-prose) :is(p, li, h1, h2, h3, h4, h5, h6) { unicode-bidi: plaintext; }',
    '.tarlo-prose h1, .tarlo-prose h2, .tarlo-prose h3, .tarlo-prose h4 { margin: 16px 0 8px; }',
    '.tarlo-prose ul, .tarlo-prose ol, .tarlo-reading-prose ul, .tarlo-reading-prose ol { margin: 0 0 12px; padding-left: 24px; }',
    '.tarlo-root ul { list-style: disc; } .tarlo-root ol { list-style: decimal; }',
    '.tarlo-root :not(pre) > code { font-family: ' + CODE_FONT + '; font-size: 0.88em; color: var(--tq-red); background: rgba(var(--tq-secondary-rgb), 0.12); padding: 1px 4px; border-radius: 4px; }',
    '.tarlo-root blockquote { margin: 0 0 12px; padding-left: 12px; border-left: 3px solid rgba(var(--tq-secondary-rgb), 0.5); color: var(--tq-secondary); }',
    ':is(.tarlo-prose, .tarlo-reading-prose) table { border-collapse: collapse; font-size: 14px; margin: 0 0 12px; }',
    ':is(.tarlo-prose, .tarlo-reading-prose) :is(th, td) { border: 1px solid rgba(var(--tq-secondary-rgb), 0.3); padding: 4px 10px; }',
    ':is(.tarlo-prose, .tarlo-reading-prose) th { background: rgba(var(--tq-secondary-rgb), 0.12); }',
    ':is(.tarlo-prose, .tarlo-reading-prose) pre { background: rgba(var(--tq-secondary-rgb), 0.1); border-radius: 8px; padding: 10px 12px; font-size: 13px; overflow: auto; margin: 0 0 12px; font-family: ' + CODE_FONT + '; }',
    '.tarlo-reading { position: relative; height: 100%; }',
    '.tarlo-reading-scroll { height: 100%; overflow: auto; background: var(--tq-bg); }',
    '.tarlo-reading-column { max-width: 1100px; margin: 0 auto; padding: 40px 24px 64px; }',
    '.tarlo-reading-prose, .tarlo-reading-column > .tarlo-doc-title { max-width: 760px; margin-left: auto; margin-right: auto; }',
    '.tarlo-reading-prose h1 { font-size: 26px; } .tarlo-reading-prose h2 { font-size: 20px; } .tarlo-reading-prose h3 { font-size: 16px; }',
    '.tarlo-reading-figure { margin: 28px auto; text-align: center; }',
    '.tarlo-reading-figure .tarlo-diagram { max-width: 100%; height: auto; }',
    '.tarlo-outline { position: absolute; top: 16px; right: 16px; width: 210px; opacity: 0.35; transition: opacity 0.2s; font-size: 13px; z-index: 2; }',
    '.tarlo-outline:hover, .tarlo-outline.emphasised { opacity: 1; }',
    '.tarlo-outline-list { list-style: none !important; margin: 0; padding: 0; }',
    '.tarlo-outline-list a { display: block; padding: 2px 0; color: var(--tq-text); text-decoration: none; }',
    '.tarlo-outline-list a.tarlo-outline-lvl2 { padding-left: 20px; } .tarlo-outline-list a.tarlo-outline-lvl3 { padding-left: 32px; }',
    '.tarlo-outline-list a.active { color: var(--tq-accent); }',
    '.tarlo-reading--rail .tarlo-outline { display: none; }',
    '.tarlo-reading:not(.tarlo-reading--rail) .scroll-rail { display: none; }',
    'svg.tarlo-diagram { display: block; margin: 0 auto; max-width: 100%; overflow: visible; }',
    '.tarlo-diagram-pending { display: block; margin: 0 auto; max-width: 100%; }',
    '.tarlo-hint-badge { cursor: pointer; outline: none; }',
    '.tarlo-view-switch { position: absolute; top: 10px; left: 12px; z-index: 5; display: flex; gap: 2px; padding: 3px; background: var(--tq-card); border-radius: 9px; box-shadow: 0 1px 4px rgba(0, 0, 0, 0.18); }',
    '.tarlo-view-switch button { height: 26px; padding: 0 10px; border: 0; border-radius: 6px; background: transparent; color: var(--tq-text); font: 13px ' + TEXT_FONT + '; cursor: pointer; }',
    '.tarlo-view-switch button[aria-pressed=true] { background: rgba(var(--tq-accent-rgb), 0.15); color: var(--tq-accent); }',
    '.tarlo-hint-popover { position: fixed; z-index: 1000; max-width: 300px; font-size: 13px; background: var(--tq-card, #fff); color: var(--tq-text, #1d1d1f); border-radius: 8px; padding: 8px 10px; box-shadow: 0 4px 16px rgba(0, 0, 0, 0.2); font-family: ' + TEXT_FONT + '; }',
    '.tarlo-hint-title { font-weight: 600; margin-bottom: 4px; } .tarlo-hint-target { margin-top: 4px; opacity: 0.75; }',
    '@page tarlo-wide { size: landscape; }',
    '@media print {',
    '  .tarlo-canvas, .tarlo-reading, .tarlo-reading-scroll { height: auto !important; overflow: visible !important; min-height: 0; background-image: none !important; }',
    '  .tarlo-stage { position: static !important; transform: none !important; }',
    '  .tarlo-document, .tarlo-document > * { position: static !important; width: auto !important; height: auto !important; }',
    '  .tarlo-card { background: none; padding: 0; border-radius: 0; }',
    '  .tarlo-document > * { content-visibility: visible !important; }',
    '  .tarlo-diagram { max-width: 100% !important; height: auto; }',
    '  .tarlo-card--wide { page: tarlo-wide; }',
    '  .tarlo-controls, .tarlo-view-switch, .tarlo-expand-btn, .tarlo-outline, .scroll-rail, .tarlo-hint-badge, .tarlo-hint-popover, .tarlo-modal-overlay { display: none !important; }',
    '  .tarlo-card, .tarlo-reading-figure, :is(.tarlo-prose, .tarlo-reading-prose) pre, blockquote { break-inside: avoid; }',
    '  h1, h2, h3, h4 { break-after: avoid; }',
    '  p { orphans: 3; widows: 3; }',
    '  :is(.tarlo-prose, .tarlo-reading-prose) pre { white-space: pre-wrap; }',
    '  thead { display: table-header-group; }',
    '}'
  ].join('\n');

  function ensureStyles() {
    if (stylesInjected || !hasDocument) return;
    if (!document.getElementById('tarlo-styles')) {
      var style = document.createElement('style');
      style.id = 'tarlo-styles';
      style.textContent = paletteRules('.tarlo-root') + '\n' + COMPONENT_CSS;
      (document.head || document.documentElement).appendChild(style);
    }
    stylesInjected = true;
  }
