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
    'input ins kbd li mark ol p pre q rp rt ruby s samp small span strike strong sub summary sup table tbody td ' +
    'tfoot th thead tr tt u ul var').split(' ');
  var PROSE_ATTRIBUTES = ('title lang dir align href src alt width height start type reversed value colspan ' +
    'rowspan valign open checked disabled class').split(' ');

  // Links to the document's own places and mail stand as written; others go through the host.
  function proseLink(ref, resolver) {
    var r = cleanRef(ref);
    if (!r) return { href: '', external: false };
    if (/^(#|mailto:)/i.test(r)) {
      var href = safeHref(r);
      return href ? { href: href, external: false } : null;
    }
    return resolveLink(ref, resolver);
  }

  function keepProseAttribute(el, name) {
    if (PROSE_ATTRIBUTES.indexOf(name) < 0) return false;
    if (name === 'class') return el.localName === 'code' && /^language-/.test(el.getAttribute(name));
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
      var alt = el.getAttribute('alt') || '', r = el.hasAttribute('src') ? resolveLink(el.getAttribute('src'), resolver) : null;
      if (!r) el.replaceWith(document.createTextNode(alt));
      else if (r.external) el.replaceWith(placeholder(r, alt));
      else el.setAttribute('src', r.href);
    }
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
