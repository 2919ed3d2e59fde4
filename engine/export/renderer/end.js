  return {
    mount: mount,
    render: render,
    parseSource: parseSource,
    preloadEngine: preloadEngine,
    renderDiagram: renderDiagram,
    ensureStyles: ensureStyles,
    version: '0.1.0',
    applyTheme: applyTheme,
    parseTarloConfig: parseTarloConfig,
    themeVars: themeVars,
    themeOverrideCSS: themeOverrideCSS,
    DEFAULT_ENGINE_URL: DEFAULT_ENGINE_URL,
    InteractiveCanvas: InteractiveCanvas,
    _internal: internal
  };
})();
if (typeof window !== 'undefined') {
  window.Tarlo = {
    mount: TarloBundle.mount,
    render: TarloBundle.render,
    parseSource: TarloBundle.parseSource,
    preloadEngine: TarloBundle.preloadEngine,
    renderDiagram: TarloBundle.renderDiagram,
    ensureStyles: TarloBundle.ensureStyles,
    version: TarloBundle.version,
    applyTheme: TarloBundle.applyTheme,
    parseTarloConfig: TarloBundle.parseTarloConfig
  };
}
