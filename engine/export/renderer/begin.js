// Tarlo page renderer: draws an export document in a browser without the engine.
// The files of this folder are joined in the order Bundle.cmake lists them, inside one scope.
var TarloBundle = (function () {
  'use strict';
  var SVG_NS = 'http://www.w3.org/2000/svg';
  var hasDocument = typeof document !== 'undefined';
  // Pure helpers reachable from the unit tests; never part of the public interface.
  var internal = {};
