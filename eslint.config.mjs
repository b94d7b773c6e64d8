// SPDX-License-Identifier: GPL-3.0-or-later
// ESLint's settings for every script of ours, wherever it sits: scripts/check-format
// runs the pinned ESLint on the whole checkout.
import js from "@eslint/js";
import globals from "globals";

export default [
  {
    // Build trees and what npm installed are not ours.
    ignores: ["build/**", "**/node_modules/**", "fuzz/out/**"],
  },
  js.configs.recommended,
  {
    // The house style of ui/player/page/bridge.js, for every script of ours.
    rules: {
      "no-var": "error",
      "prefer-const": "error",
      curly: "error",
      eqeqeq: "error",
    },
  },
  {
    // Pages' scripts: classic scripts in the browser engine.
    files: ["**/*.js"],
    languageOptions: {
      ecmaVersion: "latest",
      sourceType: "script",
      globals: { ...globals.browser },
    },
  },
  {
    // The player page loads these from npm before it uses them.
    files: ["sites/player/**/*.js"],
    languageOptions: {
      globals: { mpegts: "readonly", Hls: "readonly" },
    },
  },
  {
    files: ["**/*.mjs"],
    languageOptions: {
      ecmaVersion: "latest",
      sourceType: "module",
      globals: { ...globals.node },
    },
  },
];
