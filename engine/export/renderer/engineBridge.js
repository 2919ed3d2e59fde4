  // ---- engine bridge ----
  // The engine's WebAssembly build is not part of this build; the page never needs it, since its
  // document already holds every layout.

  var DEFAULT_ENGINE_URL = '/tarlo-engine.wasm';

  function bridgeUnavailable() {
    return Promise.reject(new Error('the Tarlo engine bridge is not available in this build'));
  }

  function preloadEngine() { return bridgeUnavailable(); }
  function parseSource() { return bridgeUnavailable(); }
  function render() { return bridgeUnavailable(); }
