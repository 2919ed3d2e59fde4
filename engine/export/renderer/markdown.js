  // ---- prose Markdown and links ----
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

  function splitCells(line) {
    var t = line.trim();
    if (t[0] === '|') t = t.slice(1);
    if (t[t.length - 1] === '|') t = t.slice(0, -1);
    return t.split('|').map(function (c) { return c.trim(); });
  }

  function isSeparator(line) {
    return /^\s*\|?[\s:|-]*$/.test(line) && line.indexOf('|') >= 0 && line.indexOf('-') >= 0;
  }

  function renderProseMarkdown(text, element) {
    var resolver = resolverFor(element);
    var inline = function (t) { return renderInlineMarkdown(t, resolver); };
    var lines = String(text === undefined || text === null ? '' : text).split('\n');
    var out = [], para = [], list = null;
    function flush() {
      if (para.length) out.push('<p>' + inline(para.map(function (l) { return l.trim(); }).join(' ')) + '</p>');
      para = [];
    }
    function closeList() {
      if (list) out.push('</' + list + '>');
      list = null;
    }
    for (var i = 0; i < lines.length; i++) {
      var line = lines[i], m;
      if ((m = /^ *(`{3,}|~{3,})(.*)$/.exec(line))) {
        flush(); closeList();
        var fence = m[1][0], lang = m[2].trim(), code = [];
        var close = new RegExp('^ *\\' + fence + '{3,} *$');
        for (i++; i < lines.length && !close.test(lines[i]); i++) code.push(lines[i]);
        out.push('<pre class="tarlo-code"' + (lang ? ' data-lang="' + escapeAttr(lang) + '"' : '') + '><code>' +
          escapeHTML(code.join('\n')) + '</code></pre>');
        continue;
      }
      if (!line.replace(/\s+$/, '')) { flush(); closeList(); continue; }
      if (/^ *>/.test(line)) {
        flush(); closeList();
        var quoted = [];
        for (; i < lines.length && /^ *>/.test(lines[i]); i++) quoted.push(lines[i].replace(/^ *> ?/, ''));
        i--;
        out.push('<blockquote>' + renderProseMarkdown(quoted.join('\n'), element) + '</blockquote>');
        continue;
      }
      if (line.indexOf('|') >= 0 && i + 1 < lines.length && isSeparator(lines[i + 1])) {
        flush(); closeList();
        var head = splitCells(line), aligns = splitCells(lines[i + 1]).map(function (c) {
          var l = c[0] === ':', r = c[c.length - 1] === ':';
          return l && r ? 'center' : r ? 'right' : l ? 'left' : null;
        });
        var cell = function (tag, c, k) {
          return '<' + tag + (aligns[k] ? ' style="text-align:' + aligns[k] + '"' : '') + '>' + inline(c) + '</' + tag + '>';
        };
        var table = '<table class="tarlo-md-table"><thead><tr>' + head.map(function (c, k) { return cell('th', c, k); }).join('') + '</tr></thead>';
        var rows = [];
        for (i += 2; i < lines.length && lines[i].indexOf('|') >= 0 && lines[i].trim(); i++) {
          rows.push('<tr>' + splitCells(lines[i]).map(function (c, k) { return cell('td', c, k); }).join('') + '</tr>');
        }
        i--;
        out.push(table + (rows.length ? '<tbody>' + rows.join('') + '</tbody>' : '') + '</table>');
        continue;
      }
      if ((m = /^(#{1,6})\s+(.+)$/.exec(line))) {
        flush(); closeList();
        out.push('<h' + m[1].length + '>' + inline(m[2].trim()) + '</h' + m[1].length + '>');
        continue;
      }
      if (/^ *([-*_])( *\1){2,} *$/.test(line)) { flush(); closeList(); out.push('<hr>'); continue; }
      var ul = /^ *[-*+]\s+(.*)$/.exec(line), ol = /^ *\d+[.)]\s+(.*)$/.exec(line);
      if (ul || ol) {
        flush();
        var kind = ul ? 'ul' : 'ol';
        if (list !== kind) { closeList(); out.push('<' + kind + '>'); list = kind; }
        out.push('<li>' + inline((ul || ol)[1]) + '</li>');
        continue;
      }
      closeList();
      para.push(line);
    }
    flush(); closeList();
    return out.join('\n');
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
  internal.renderProseMarkdown = renderProseMarkdown;
  internal.resolveLink = resolveLink;
