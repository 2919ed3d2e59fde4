  // ---- inline Markdown (hints) and links ----
  // Every text is escaped before markup is added; document strings never reach innerHTML raw.

  var resolvers = typeof WeakMap !== 'undefined' ? new WeakMap() : null;

  function resolverFor(element) {
    if (!resolvers || !element) return null;
    var root = element.closest ? element.closest('.tarlo-root') : null;
    return (root && resolvers.get(root)) || resolvers.get(element) || null;
  }

  // What browsers ignore when they read a URL: outer C0 controls and spaces, inner tabs and line
  // breaks. A scheme hidden behind them must still be seen.
  function cleanRef(ref) {
    return String(ref).replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '').replace(/[\t\n\r]/g, '');
  }

  function safeHref(href) {
    if (href === undefined || href === null) return null;
    var h = cleanRef(href);
    if (!h.trim() || /[\u0000-\u001f\u007f]/.test(h)) return null;
    if (h[0] === '#') return h;
    var scheme = /^([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(h);
    if (!scheme) return h;
    return /^(https?|mailto)$/i.test(scheme[1]) ? h : null;
  }

  // {href, external} for a reference, or null when it does not resolve.
  function resolveLink(ref, resolver) {
    var resolved;
    if (typeof resolver === 'function') {
      resolved = resolver(ref);
    } else {
      var r = cleanRef(ref);
      resolved = /^https?:\/\//i.test(r) ? { href: r, external: true } : null;
    }
    if (!resolved) return null;
    var href = safeHref(resolved.href);
    return href ? { href: href, external: !!resolved.external } : null;
  }

  // A reference may hold balanced parentheses, as addresses like /wiki/Tree_(graph) do.
  var REF = '\\(((?:[^()]|\\([^()]*\\))*)\\)';
  // One pass over the source text: at each place the earliest token wins, and what a token makes
  // is never scanned again, so no text can reach into markup made from another.
  var INLINE_RE = new RegExp('`([^`]+)`' + '|!\\[([^\\]]*)\\]' + REF + '|\\[([^\\]]*)\\]' + REF +
    '|\\*\\*([^*]+)\\*\\*' + '|(?<!\\*)\\*([^*]+)\\*', 'g');

  // Characters that may stand in an address as written; every other one is percent-encoded, so a
  // quote, bracket or space in a reference can never end the attribute that carries it.
  function encodeURL(href) {
    return String(href).replace(/[^A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%]/gu, function (c) {
      try {
        return encodeURIComponent(c);
      } catch (e) {
        return '%EF%BF%BD';
      }
    }).replace(/'/g, '%27');
  }

  function linkHTML(r, inner) {
    return '<a href="' + escapeAttr(encodeURL(r.href)) + '"' + (r.external ? ' target="_blank" rel="noopener"' : '') + '>' + inner + '</a>';
  }

  // The page loads nothing from the network: an outside image shows as its alternative text and
  // a link to its address, which is fetched only when followed.
  function imageHTML(r, alt) {
    if (r.external) {
      return '<span class="tarlo-image-placeholder">' + (alt ? escapeHTML(alt) + ' \u2014 ' : '') +
        linkHTML(r, escapeHTML(r.href)) + '</span>';
    }
    return '<img src="' + escapeAttr(encodeURL(r.href)) + '" alt="' + escapeAttr(alt) + '">';
  }

  function renderInline(text, resolver, inLink) {
    var out = '', last = 0, m;
    var re = new RegExp(INLINE_RE.source, 'g');
    while ((m = re.exec(text))) {
      var all = m[0], r = null, piece;
      if (m[1] !== undefined) {
        piece = '<code>' + escapeHTML(m[1]) + '</code>';
      } else if (m[2] !== undefined) {
        r = resolveLink(m[3], resolver);
        piece = r ? imageHTML(r, m[2]) : escapeHTML(m[2]);
      } else if (m[4] !== undefined) {
        r = inLink ? null : resolveLink(m[5], resolver);
        piece = r ? linkHTML(r, renderInline(m[4], resolver, true)) : renderInline(m[4], resolver, inLink);
      } else if (m[6] !== undefined) {
        piece = '<strong>' + renderInline(m[6], resolver, inLink) + '</strong>';
      } else {
        piece = '<em>' + renderInline(m[7], resolver, inLink) + '</em>';
      }
      out += escapeHTML(text.slice(last, m.index)) + piece;
      last = m.index + all.length;
    }
    return out + escapeHTML(text.slice(last));
  }

  function renderInlineMarkdown(text, resolver) {
    return renderInline(String(text === undefined || text === null ? '' : text), resolver, false);
  }

  // ---- prose: the HTML the exporter read from each block's Markdown ----
  // The exporter sends only the tags and attributes below; the page checks again as it mounts,
  // so a document made elsewhere can add no script, handler or outside request either.
  var PROSE_TAGS = ('a abbr b blockquote br caption code dd del details div dl dt em h1 h2 h3 h4 h5 h6 hr i img ' +
    'input ins kbd li mark ol p pre q rp rt ruby s samp section small span strike strong sub summary sup table tbody td ' +
    'tfoot th thead tr tt u ul var').split(' ');
  var PROSE_ATTRIBUTES = ('title lang dir align href src alt width height start type reversed value colspan ' +
    'rowspan valign open checked disabled class id').split(' ');

  // Links to the document's own places and mail stand as written; others go through the host.
  // Without a host, a relative link stands as the exporter wrote it: the page lies where it reaches.
  function proseLink(ref, resolver) {
    var r = cleanRef(ref);
    if (!r) return { href: '', external: false };
    if (/^(#|mailto:)/i.test(r) || (typeof resolver !== 'function' && isRelativeRef(r))) {
      var href = safeHref(r);
      return href ? { href: href, external: false } : null;
    }
    return resolveLink(ref, resolver);
  }

  function isRelativeRef(r) {
    return !/^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(r) && !/^[\\/]{2}/.test(r);
  }

  // The one data address prose keeps: a picture the exporter embedded.
  function isEmbeddedPicture(src) {
    return /^data:image\/(png|jpeg|gif|webp|svg\+xml);base64,[A-Za-z0-9+\/=]*$/.test(src);
  }

  // The classes of footnotes, alerts and a picture left out, as the exporter writes them.
  var PROSE_CLASSES = ('footnotes footnote-ref footnote-backref markdown-alert markdown-alert-title markdown-alert-note ' +
    'markdown-alert-tip markdown-alert-important markdown-alert-warning markdown-alert-caution tarlo-image-missing ' +
    'tok-keyword tok-type tok-string tok-comment tok-number tok-function tok-preprocessor tok-variable').split(' ');

  function keepProseAttribute(el, name) {
    if (PROSE_ATTRIBUTES.indexOf(name) < 0) return false;
    if (name === 'class') {
      var value = el.getAttribute(name);
      if (el.localName === 'code') return /^language-/.test(value);
      var words = value.split(/\s+/).filter(Boolean);
      return words.length > 0 && words.every(function (w) { return PROSE_CLASSES.indexOf(w) >= 0; });
    }
    // Ids of the prose's own, which no name of the page can take.
    if (name === 'id') return /^user-content-\S+$/.test(el.getAttribute(name));
    if (name === 'type' && el.localName === 'input') return el.getAttribute(name).toLowerCase() === 'checkbox';
    return true;
  }

  function placeholder(r, alt) {
    var span = html('span', 'tarlo-image-placeholder', alt ? alt + ' \u2014 ' : '');
    var a = html('a', null, r.href);
    a.setAttribute('href', r.href);
    a.setAttribute('target', '_blank');
    a.setAttribute('rel', 'noopener');
    span.appendChild(a);
    return span;
  }

  function cleanProseElement(el, resolver) {
    var name = el.localName;
    if (PROSE_TAGS.indexOf(name) < 0 || (name === 'input' && el.getAttribute('type') !== 'checkbox')) {
      while (el.firstChild) el.parentNode.insertBefore(el.firstChild, el);
      el.remove();
      return;
    }
    Array.from(el.attributes).forEach(function (a) {
      if (!keepProseAttribute(el, a.name)) el.removeAttribute(a.name);
    });
    if (name === 'input') el.setAttribute('disabled', '');
    if (name === 'a') {
      var link = el.hasAttribute('href') ? proseLink(el.getAttribute('href'), resolver) : null;
      if (!link) {
        // A link whose address is not kept is its text.
        while (el.firstChild) el.parentNode.insertBefore(el.firstChild, el);
        el.remove();
        return;
      }
      if (link.href !== cleanRef(el.getAttribute('href'))) el.setAttribute('href', link.href);
      if (link.external) { el.setAttribute('target', '_blank'); el.setAttribute('rel', 'noopener'); }
    }
    if (name === 'img') {
      // The page loads nothing from the network: an outside image shows as its alternative text
      // and a link to its address, which is fetched only when followed.
      // A picture of the repository comes embedded. One the exporter could not embed keeps its
      // address as written and shows, in its place, its alternative text in a frame.
      var alt = el.getAttribute('alt') || '', src = el.hasAttribute('src') ? cleanRef(el.getAttribute('src')) : '';
      if (isEmbeddedPicture(src)) return;
      var r = src && (typeof resolver === 'function' || !isRelativeRef(src)) ? resolveLink(src, resolver) : null;
      if (r && r.external) el.replaceWith(placeholder(r, alt));
      else if (r) el.setAttribute('src', r.href);
      else if (src && isRelativeRef(src)) missingPicture(el, alt || src);
      else el.replaceWith(document.createTextNode(alt));
    }
  }

  // A picture the page cannot show: the browser takes a drawn frame with its alternative text as
  // the picture's source, so the address as written is never fetched.
  function missingPicture(el, text) {
    var w = Math.min(640, Math.max(48, Math.round(String(text).length * 7.4) + 28));
    var svg = '<svg xmlns="http://www.w3.org/2000/svg" width="' + w + '" height="36">' +
      '<rect x="0.5" y="0.5" width="' + (w - 1) + '" height="35" rx="7" fill="none" stroke="#8a8a8e" stroke-dasharray="4 3"/>' +
      '<text x="14" y="23" font-family="sans-serif" font-size="13" fill="#8a8a8e">' + escapeHTML(text) + '</text></svg>';
    el.setAttribute('srcset', 'data:image/svg+xml,' + encodeURIComponent(svg));
    el.classList.add('tarlo-image-missing');
  }

  // Fills target with a prose block as read by the exporter; a block without that reading (a
  // document made by hand) shows its text as written.
  function fillProse(target, block, element) {
    var resolver = resolverFor(element);
    var t = document.createElement('template');
    if (typeof block.html === 'string') t.innerHTML = block.html;
    else t.content.appendChild(html('p', 'tarlo-prose-plain', String(block.text === undefined ? '' : block.text)));
    Array.from(t.content.querySelectorAll('*')).forEach(function (el) { cleanProseElement(el, resolver); });
    target.textContent = '';
    target.appendChild(t.content);
    colourCode(target);
  }

  // Code tokens come as spans of their class. Where the browser can highlight ranges of text,
  // the spans give way to ranges, so the code's markup stays the code alone (as find, copy and
  // the CommonMark reading expect); elsewhere the spans stay and colour it themselves.
  var TOKEN_NAMES = ['keyword', 'type', 'string', 'comment', 'number', 'function', 'preprocessor', 'variable'];
  function codeHighlights() {
    return typeof CSS === 'object' && CSS && CSS.highlights && typeof Highlight === 'function' ? CSS.highlights : null;
  }

  function colourCode(target) {
    var registry = codeHighlights();
    if (!registry) return;
    Array.from(target.querySelectorAll('pre code span[class^="tok-"]')).forEach(function (span) {
      var name = 'tarlo-' + span.className;
      if (TOKEN_NAMES.indexOf(span.className.slice(4)) < 0) return;
      var text = document.createTextNode(span.textContent), range = document.createRange();
      span.replaceWith(text);
      range.selectNode(text);
      var highlight = registry.get(name);
      if (!highlight) { highlight = new Highlight(); registry.set(name, highlight); }
      highlight.add(range);
    });
  }

  // A new mount's code is highlighted afresh: the ranges of the one before go.
  function clearCodeHighlights() {
    var registry = codeHighlights();
    if (registry) TOKEN_NAMES.forEach(function (t) { var h = registry.get('tarlo-tok-' + t); if (h) h.clear(); });
  }

  // The document's title for a heading above its blocks; none when the prose opens with the same
  // words as a heading of its own, which then stands for it, as in the app.
  function shownDocTitle(doc) {
    var title = String((doc.frontmatter || {}).title || '').trim();
    if (!title) return null;
    var first = (doc.blocks || [])[0];
    if (!first || first.type !== 'prose') return title;
    var line = String(first.text || '').split('\n').find(function (l) { return l.trim(); }) || '';
    var m = /^ {0,3}#[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$/.exec(line);
    return m && m[1].trim() === title ? null : title;
  }

  internal.shownDocTitle = shownDocTitle;
  internal.renderInlineMarkdown = renderInlineMarkdown;
  internal.fillProse = fillProse;
  internal.resolveLink = resolveLink;
