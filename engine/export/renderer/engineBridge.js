  // ---- engine bridge ----
  // Fetches, starts and feeds the engine's WebAssembly build (a WASI preview 1 command reading a
  // document's source on standard input and writing its export document on standard output).
  // The standalone page never needs it: its document already holds every layout.

  var DEFAULT_ENGINE_URL = '/tarlo-engine.wasm';
  var ENGINE_SCHEMA_VERSION = 1;
  var engineModules = new Map();

  function preloadEngine(url) {
    url = url || DEFAULT_ENGINE_URL;
    var cached = engineModules.get(url);
    if (cached) return cached;
    var promise = fetch(url).then(function (response) {
      if (!response.ok) throw new Error('Tarlo engine fetch failed: ' + response.status + ' ' + url);
      var type = (response.headers && response.headers.get('content-type')) || '';
      if (type.indexOf('application/wasm') >= 0 && typeof WebAssembly.compileStreaming === 'function') {
        return WebAssembly.compileStreaming(response);
      }
      return response.arrayBuffer().then(function (bytes) { return WebAssembly.compile(bytes); });
    });
    engineModules.set(url, promise);
    // A failure is not kept: the next call fetches again.
    promise.catch(function () { if (engineModules.get(url) === promise) engineModules.delete(url); });
    return promise;
  }

  var ERRNO_BADF = 8, ERRNO_NOTSUP = 58, ERRNO_NOSYS = 52;

  function WasiExit(code) { this.code = code; }

  // An in-memory file: its bytes, its length and the read/write position.
  function MemoryFile(bytes, readable, writable) {
    this.data = bytes || new Uint8Array(0);
    this.size = this.data.length;
    this.pos = 0;
    this.readable = readable;
    this.writable = writable;
  }
  MemoryFile.prototype.reserve = function (n) {
    if (n <= this.data.length) return;
    var grown = new Uint8Array(Math.max(n, this.data.length * 2, 256));
    grown.set(this.data.subarray(0, this.size));
    this.data = grown;
  };
  MemoryFile.prototype.readAt = function (at, out) {
    var n = Math.max(0, Math.min(out.length, this.size - at));
    out.set(this.data.subarray(at, at + n));
    return n;
  };
  MemoryFile.prototype.writeAt = function (at, bytes) {
    this.reserve(at + bytes.length);
    this.data.set(bytes, at);
    this.size = Math.max(this.size, at + bytes.length);
    return bytes.length;
  };
  MemoryFile.prototype.text = function () { return new TextDecoder().decode(this.data.subarray(0, this.size)); };

  // The WASI preview 1 host over one instance's memory: arguments, clocks, in-memory descriptors.
  function wasiHost(args, files, memoryOf) {
    var view = function () { return new DataView(memoryOf().buffer); };
    var bytes = function () { return new Uint8Array(memoryOf().buffer); };
    var encoded = args.map(function (a) { return new TextEncoder().encode(a + '\0'); });
    var file = function (fd) { return files[fd] || null; };
    var iovecs = function (iovs, count) {
      var v = view(), out = [];
      for (var i = 0; i < count; i++) out.push(bytes().subarray(v.getUint32(iovs + 8 * i, true), v.getUint32(iovs + 8 * i, true) + v.getUint32(iovs + 8 * i + 4, true)));
      return out;
    };
    var readInto = function (f, iovs, count, at) {
      var total = 0;
      iovecs(iovs, count).forEach(function (buf) { var n = f.readAt(at + total, buf); total += n; });
      return total;
    };
    var writeFrom = function (f, iovs, count, at) {
      var total = 0;
      iovecs(iovs, count).forEach(function (buf) { total += f.writeAt(at + total, buf.slice()); });
      return total;
    };
    var unsupported = function () { throw new Error('WASI: sockets and signals are not available'); };
    var noDirectory = function () { return ERRNO_BADF; };
    return {
      args_sizes_get: function (countPtr, sizePtr) {
        var v = view();
        v.setUint32(countPtr, encoded.length, true);
        v.setUint32(sizePtr, encoded.reduce(function (n, a) { return n + a.length; }, 0), true);
        return 0;
      },
      args_get: function (argv, buf) {
        var v = view();
        encoded.forEach(function (a, i) { v.setUint32(argv + 4 * i, buf, true); bytes().set(a, buf); buf += a.length; });
        return 0;
      },
      environ_sizes_get: function (countPtr, sizePtr) { var v = view(); v.setUint32(countPtr, 0, true); v.setUint32(sizePtr, 0, true); return 0; },
      environ_get: function () { return 0; },
      clock_res_get: function (id, ptr) {
        if (id !== 0 && id !== 1) return ERRNO_NOSYS;
        view().setBigUint64(ptr, id === 0 ? 1000000n : 5000n, true);
        return 0;
      },
      clock_time_get: function (id, precision, ptr) {
        var ns = id === 0 ? BigInt(Date.now()) * 1000000n : id === 1 ? BigInt(Math.round(performance.now() * 1e6)) : 0n;
        view().setBigUint64(ptr, ns, true);
        return 0;
      },
      fd_read: function (fd, iovs, count, nread) {
        var f = file(fd);
        if (!f) return ERRNO_BADF;
        if (!f.readable) return ERRNO_NOTSUP;
        var n = readInto(f, iovs, count, f.pos);
        f.pos += n;
        view().setUint32(nread, n, true);
        return 0;
      },
      fd_pread: function (fd, iovs, count, offset, nread) {
        var f = file(fd);
        if (!f) return ERRNO_BADF;
        if (!f.readable) return ERRNO_NOTSUP;
        view().setUint32(nread, readInto(f, iovs, count, Number(offset)), true);
        return 0;
      },
      fd_write: function (fd, iovs, count, nwritten) {
        var f = file(fd);
        if (!f) return ERRNO_BADF;
        if (!f.writable) return ERRNO_NOTSUP;
        var n = writeFrom(f, iovs, count, f.pos);
        f.pos += n;
        view().setUint32(nwritten, n, true);
        return 0;
      },
      fd_pwrite: function (fd, iovs, count, offset, nwritten) {
        var f = file(fd);
        if (!f) return ERRNO_BADF;
        if (!f.writable) return ERRNO_NOTSUP;
        view().setUint32(nwritten, writeFrom(f, iovs, count, Number(offset)), true);
        return 0;
      },
      fd_seek: function (fd, offset, whence, newPtr) {
        var f = file(fd);
        if (!f) return ERRNO_BADF;
        var base = whence === 0 ? 0 : whence === 1 ? f.pos : whence === 2 ? f.size : -1;
        if (base < 0 || base + Number(offset) < 0) return ERRNO_NOTSUP;
        f.pos = base + Number(offset);
        view().setBigUint64(newPtr, BigInt(f.pos), true);
        return 0;
      },
      fd_tell: function (fd, ptr) {
        var f = file(fd);
        if (!f) return ERRNO_BADF;
        view().setBigUint64(ptr, BigInt(f.pos), true);
        return 0;
      },
      fd_fdstat_get: function (fd, ptr) {
        var f = file(fd);
        if (!f) return ERRNO_BADF;
        var v = view();
        v.setUint8(ptr, 4);
        v.setUint16(ptr + 2, 0, true);
        v.setBigUint64(ptr + 8, 0xffffffffffffffffn, true);
        v.setBigUint64(ptr + 16, 0xffffffffffffffffn, true);
        return 0;
      },
      fd_fdstat_set_flags: function (fd) { return file(fd) ? ERRNO_NOTSUP : ERRNO_BADF; },
      fd_filestat_get: function (fd, ptr) {
        var f = file(fd);
        if (!f) return ERRNO_BADF;
        bytes().fill(0, ptr, ptr + 64);
        var v = view();
        v.setUint8(ptr + 16, 4);
        v.setBigUint64(ptr + 24, 1n, true);
        v.setBigUint64(ptr + 32, BigInt(f.size), true);
        return 0;
      },
      fd_filestat_set_size: function (fd, size) {
        var f = file(fd);
        if (!f) return ERRNO_BADF;
        if (!f.writable) return ERRNO_NOTSUP;
        var n = Number(size);
        f.reserve(n);
        if (n > f.size) f.data.fill(0, f.size, n);
        f.size = n;
        return 0;
      },
      fd_close: function (fd) { if (!file(fd)) return ERRNO_BADF; files[fd] = null; return 0; },
      fd_sync: function (fd) { return file(fd) ? 0 : ERRNO_BADF; },
      fd_datasync: function (fd) { return file(fd) ? 0 : ERRNO_BADF; },
      fd_prestat_get: noDirectory,
      fd_prestat_dir_name: noDirectory,
      fd_readdir: function (fd) { return file(fd) ? ERRNO_NOTSUP : ERRNO_BADF; },
      path_open: noDirectory, path_filestat_get: noDirectory, path_create_directory: noDirectory,
      path_remove_directory: noDirectory, path_unlink_file: noDirectory, path_rename: noDirectory,
      path_readlink: noDirectory, path_symlink: noDirectory, path_link: noDirectory, path_filestat_set_times: noDirectory,
      poll_oneoff: function (inPtr, outPtr, count, eventsPtr) {
        var v = view();
        // One clock subscription: the run never waits, the event is ready at once.
        if (count !== 1 || v.getUint8(inPtr + 8) !== 0) return ERRNO_NOTSUP;
        bytes().fill(0, outPtr, outPtr + 32);
        v.setBigUint64(outPtr, v.getBigUint64(inPtr, true), true);
        v.setUint8(outPtr + 10, 0);
        v.setUint32(eventsPtr, 1, true);
        return 0;
      },
      proc_exit: function (code) { throw new WasiExit(code); },
      proc_raise: unsupported,
      random_get: function (ptr, length) {
        for (var at = 0; at < length; at += 65536) {
          var block = bytes().subarray(ptr + at, ptr + Math.min(length, at + 65536));
          try {
            crypto.getRandomValues(block);
          } catch (e) {
            for (var i = 0; i < block.length; i++) block[i] = Math.floor(Math.random() * 256);
          }
        }
        return 0;
      },
      sched_yield: function () { return 0; },
      sock_accept: unsupported, sock_recv: unsupported, sock_send: unsupported, sock_shutdown: unsupported
    };
  }

  function parseSource(source, url) {
    return preloadEngine(url || DEFAULT_ENGINE_URL).then(function (module) {
      var stdin = new MemoryFile(new TextEncoder().encode(String(source)), true, false);
      var stdout = new MemoryFile(null, false, true), stderr = new MemoryFile(null, false, true);
      var memory = null, memoryOf = function () { return memory; };
      var measureText = function (ptr, len, size, weight, monospace, maxWidth, out) {
        var text = new TextDecoder().decode(new Uint8Array(memory.buffer, ptr, len));
        var m = measureLabel(text, size, weight, monospace !== 0, maxWidth);
        var v = new DataView(memory.buffer);
        v.setFloat64(out, m[0], true);
        v.setFloat64(out + 8, m[1], true);
      };
      var imports = {
        wasi_snapshot_preview1: wasiHost(['tarlo'], [stdin, stdout, stderr], memoryOf),
        tarlo: { measureText: measureText }
      };
      return WebAssembly.instantiate(module, imports).then(function (instance) {
        memory = instance.exports.memory;
        try {
          instance.exports._start();
        } catch (e) {
          if (!(e instanceof WasiExit)) throw new Error('Tarlo engine crashed: ' + (stderr.text() || (e && e.message) || String(e)));
        }
        var output = stdout.text(), errors = stderr.text();
        if (!output) throw new Error('Tarlo engine produced no output' + (errors ? ': ' + errors : ''));
        var doc = JSON.parse(output);
        var version = doc && doc.schemaVersion;
        if (version !== ENGINE_SCHEMA_VERSION) {
          throw new Error('Tarlo engine schema mismatch: expected ' + ENGINE_SCHEMA_VERSION + ', got ' + version);
        }
        return doc;
      });
    });
  }

  function render(element, source, options) {
    options = options || {};
    return parseSource(source, options.wasmUrl).then(function (doc) {
      mount(element, doc, options);
      return doc;
    });
  }
