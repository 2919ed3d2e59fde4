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
  var IMAGE_RE = new RegExp('!\\[([^\\]]*)\\]' + REF, 'g'), LINK_RE = new RegExp('\\[([^\\]]*)\\]' + REF, 'g');

  function renderInlineMarkdown(text, resolver) {
    var s = escapeHTML(text === undefined || text === null ? '' : text);
    s = s.replace(/`([^`]+)`/g, '<code>$1</code>');
    s = s.replace(/\*\*([^*]+)\*\*/g, '<strong>$1</strong>');
    s = s.replace(/(^|[^*])\*([^*]+)\*/g, '$1<em>$2</em>');
    s = s.replace(IMAGE_RE, function (all, alt, ref) {
      var r = resolveLink(unescapeHTML(ref), resolver);
      if (!r) return alt;
      return '<img src="' + escapeAttr(r.href) + '" alt="' + escapeAttr(unescapeHTML(alt)) + '">';
    });
    s = s.replace(LINK_RE, function (all, label, ref) {
      var r = resolveLink(unescapeHTML(ref), resolver);
      if (!r) return label;
      return '<a href="' + escapeAttr(r.href) + '"' + (r.external ? ' target="_blank" rel="noopener"' : '') + '>' + label + '</a>';
    });
    return s;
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

  internal.renderInlineMarkdown = renderInlineMarkdown;
  internal.renderProseMarkdown = renderProseMarkdown;
  internal.resolveLink = resolveLink;
