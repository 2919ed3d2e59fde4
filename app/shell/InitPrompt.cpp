/*
 * Holds the setup instructions addressed to a coding agent and puts them on the system clipboard.
 * The text is one literal built into the program, and copyInitPrompt fetches it through
 * initPrompt, so what is copied and what other callers receive are identical. Nothing is filled in
 * for a particular repository: the wording itself sends the agent to look for the real services,
 * folders and conventions.
 */
#include "app/shell/InitPrompt.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tarlo {

// Annotation directives, render options with their defaults and lint rule names are written here
// as plain words, tied to no constant. A change to one of them needs a matching edit in the text;
// with another default scale, for example, the line that says 2 would go on saying 2. Whitespace
// counts too. The sequence example is indented by two spaces to stay inside its list item, and the
// combined mermaid and tarlo example sits in a four-backtick fence because a three-backtick one
// would be closed by the first inner closing fence.
QString initPrompt() {
    // The PROMPT delimiter is needed because the text itself contains a closing parenthesis
    // followed by a double quote, as in A["Save (draft)"] in the flowchart item; with an
    // undelimited raw literal, the string would end at that point. Being raw, it takes everything
    // as written: backslashes are not escapes, and a C++ comment placed inside would become part
    // of the prompt. fromUtf8 is there for the non-ASCII characters, such as long dashes and
    // ellipses, so the literal's bytes must be UTF-8 or these would come out garbled.
    static const QString prompt = QString::fromUtf8(R"PROMPT(You are setting up **Tarlo** in this repository.

Tarlo is a desktop application that draws diagrams from Markdown files named `*.tarlo.md`, wherever they lie in the repository (`tarlo ~/code/repo` opens the repository as a workspace and lists them all), so that a team can see how its system works right next to the code. Prose in those files becomes annotation cards, fenced blocks become diagrams, and reviewers can leave comments on them.

Do not draw any diagrams now. Your job is to add a **skill** that teaches a coding agent how to write and maintain Tarlo diagrams for this repository, and to prepare the repository for them.

## Add the skill

Create a skill named `tarlo` where this project keeps its agent skills (for example `.claude/skills/tarlo/SKILL.md` for one common agent; follow whatever convention the repository already uses). Start it with YAML frontmatter:

```yaml
---
name: tarlo
description: Write and maintain the Tarlo diagrams in the tarlo/ folder — architecture maps, runtime flows and their annotations. Use when adding, changing or reviewing how the system works, or when code changes make a diagram stale.
---
```

The body of the skill teaches everything in "What the skill must explain" below. Write it in your own words, keep it compact, and use short examples drawn from this repository (its real services, modules and flows) rather than generic ones.

## Set up `.gitignore`

Review comments are kept in sidecar files next to each document. They are local review state and must not be committed. Add this pattern to the repository's `.gitignore`, creating the file when it is absent:

```
*.tarlo.comments.json
```

## What the skill must explain

### Where diagrams live

- Tarlo finds `*.tarlo.md` files in any folder of the repository; keep them together in a `tarlo/` folder at the repository root unless the repository already keeps its documents elsewhere (then put them there).
- One concern per file: first `tarlo/architecture.tarlo.md` (the system's parts and how they talk), then one file per important runtime flow (`tarlo/checkout-flow.tarlo.md`, `tarlo/sync-job.tarlo.md`, …).
- Optional `tarlo/tarlo.config`: a palette file that re-themes named colours for every document below it (`primary = #2D86E0`, one `name = #RRGGBB` per line).
- Optional `tarlo/assets/`: images the documents link to, and the rendered images if the team wants them in the repository.

### Frontmatter (every file)

```yaml
---
title: Checkout flow
layout: TB
created: 2025-03-01
lastEdited: 2025-03-14
---
```

`title` and `layout` are optional (`layout` is `TB`, top to bottom, by default, or `LR`). `created` and `lastEdited` are dates in year-month-day form: set `created` once, update `lastEdited` on every change.

### tarlo fences vs mermaid fences

The body is GitHub-flavoured Markdown. Paragraphs become annotation cards; fenced blocks become diagrams.

- A ` ```mermaid ` fence holds one of the standard diagram kinds (flowchart, sequence, class, state, ER, gantt, pie, xy chart, timeline, journey, mind map, quadrant, git graph…).
- A ` ```tarlo ` fence holds either a standalone **architecture map**, or **annotations** of the diagram directly above it.

Rule of thumb: the diagram goes in a mermaid fence; the words about it go in a tarlo fence right after it.

````markdown
A customer pays; the API confirms the order only after the payment provider answers.

```mermaid
sequenceDiagram
  participant web as Storefront
  participant api as Orders API
  web->>api: POST /orders
  api-->>web: 201 Created
```

```tarlo
desc api: validates the cart and reserves stock
```
````

### Diagram types (mermaid fences)

- **Sequence**: `participant id as Label`, `actor id`; arrows `->>` (call), `-->>` (reply), `-x` (lost), `-)` (async); `Note over a,b: text`; fragments `loop`, `alt`/`else`, `opt`, `par`/`and`, `critical`, `break`, each closed by `end`; `rect rgb(…)` … `end` tints a stretch; `phase` and `frame` lines in a tarlo fence add swimlanes and fragment tints.
  ```mermaid
  sequenceDiagram
    participant cli as CLI
    participant srv as Server
    cli->>srv: sync
    alt up to date
      srv-->>cli: 304
    else changed
      srv-->>cli: 200 + delta
    end
  ```
- **Flowchart**: `flowchart TD` or `LR`; shapes `A[box]`, `B(rounded)`, `C([stadium])`, `D[(database)]`, `E{decision}`, `F((circle))`, `G{{hexagon}}`; links `-->`, `---`, `-.->`, `==>`; labels `A -->|yes| B`; `subgraph name` … `end` groups nodes. Keep labels short and plain: no Markdown, no HTML other than `<br>`; quote a label that holds brackets or punctuation (`A["Save (draft)"]`).
- **ER diagrams**: `erDiagram`, relations such as `USER ||--o{ ORDER : places`, entity blocks `ORDER { string id  date placed }`; cardinalities `||`, `o|`, `|{`, `o{`.
- **Class** and **state** diagrams: `classDiagram` with `class Name { +field type  +method() type }` and relations `<|--`, `-->`, `*--`, `o--`; `stateDiagram-v2` with `[*] --> Idle`, `Idle --> Busy : start`.
- **Gantt**: `gantt`, `dateFormat YYYY-MM-DD`, `section` lines, tasks `Build :crit, b1, 2025-01-08, 8d` or `after b1`.
- **Pie**: `pie title Share` then `"Label" : 42` lines.
- **XY chart**: `xychart-beta`, `x-axis [jan, feb, mar]`, `y-axis "Count" 0 --> 100`, `bar [..]`, `line [..]`.
- **Timeline**: `timeline`, `section` lines, `Period : event : event`.
- **Journey**: `journey`, `section` lines, `Step: 5: Actor, Actor` with scores from 0 to 7.
- **Mind map** and **concept map**: `mindmap` with an indented tree under a root such as `root((Topic))`; `conceptmap` with concepts, then relations `A -- verb --> B`.

### Architecture maps (tarlo fence)

```tarlo
architecture LR Shop
group web Web tier
group data Data
service store Storefront in web
service api Orders API in web
service db Orders DB in data
store -> api : REST/JSON
api -> db : SQL
```

`group id Label` declares a group, `service id Label in group` a service (the `in` part is optional), and `a -> b : chip` an edge whose text after the colon is its payload chip (what travels along it).

### Styling — standard Mermaid (inside the mermaid fence)

Flowcharts only: `classDef hot fill:#FDE,stroke:#C33`, `class A,B hot`, `style A fill:#2D86E0,color:#fff`, `linkStyle 0 stroke:#999`. Property names: `fill`, `stroke`, `stroke-width`, `color`, `stroke-dasharray`. Other kinds are tinted with the `style` annotation directive below.

### Annotation directives (inside a tarlo fence after a diagram)

One directive per line; `#` starts a comment line.

- `desc api: validates the cart` — a description shown with the node.
- `note api: rate limited to 10/s` — a sticky note beside the node.
- `payload store->api: CartJSON` — the chip on an edge.
- `style api fill:red,stroke:blue` — tint a node, timeline period or journey step (colour names preferred).
- `hint api: [Why two queues?]("Retries must not block new orders.")` — an info badge (see below).
- `pos api x=120 y=80` — a pinned position (written by the app when someone drags; rarely by hand).
- `phase Checkout: web->api color: blue` — a swimlane over a sequence diagram's messages from the one `web->api` on; `frame alt color: orange` tints the `alt` fragments.
- `title Checkout` and `layout LR` — override the frontmatter for this diagram.

`desc`, `hint`, `style` and `note` address timeline periods and journey steps by their label.

### Info hints

A hint puts a small badge on its subject; clicking it shows the value. The value is a Markdown link: quoted inline text (`[Why]("Because …")`) or a path relative to the document. A `.md` file is shown as Markdown; a `.tarlo.md` file opens as a diagram. Subjects are node, edge, group or label ids. Two hints on one subject are merged into one badge.

### `desc` vs `note` vs `hint` — three ways to add words; pick by what they describe

- `desc`: what the thing *is* or *does*, one short line; always visible.
- `note`: something worth noticing right now (a limit, a known issue); visible, so use sparingly.
- `hint`: the longer *why*, or a pointer to a design document; hidden behind a badge until asked for.

### Colors and assets are optional

Style only where colour carries meaning (the failure path, the external system). Prefer the standard colour names (`red`, `orange`, `yellow`, `green`, `mint`, `teal`, `cyan`, `blue`, `indigo`, `purple`, `pink`, `brown`, `gray`, `primary`, `secondary`, `accent`) over raw `#hex` values, so that `tarlo/tarlo.config` can re-theme everything at once. Assets are optional.

### Rendering diagrams to images (optional)

```sh
tarlo render tarlo/                      # every diagram of every file, PNG at scale 2
tarlo render tarlo/checkout-flow.tarlo.md -o docs/img --dark
tarlo render tarlo/architecture.tarlo.md --whole-doc -f jpeg --quality 0.8
```

Options: `-o, --out-dir` (default: the file's folder's `assets/`), `-f, --format` `png|jpeg|tiff|heic|avif|svg|pdf` (default `png`), `--quality` 0…1 (default 0.9), `--scale` (default 2), `--whole-doc`, `--dark`/`--light` (default light). Each diagram is written to `<out-dir>/<file>-<slug>.<format>`, the slug made from its title, else the nearest heading above it, else its index. The app's first start installs the `tarlo` command in `~/.local/bin`; Help ▸ "Install Command Line Tool…" installs it for every user.

### Linting (optional)

`tarlo lint tarlo/` checks every `*.tarlo.md` file for problems the renderer silently ignores:

- `broken-file-ref` (error): a hint, link or image points at a file that does not exist.
- `unterminated-fence` (error): a fence that is never closed swallows the rest of the file.
- `unsupported-diagram` (warning): a mermaid kind Tarlo cannot draw.
- `unsupported-html` (warning): an HTML tag other than `<br>` in a label.
- `phantom-edge` (warning): an unrecognised edge such as `<==>`, which leaks a stray node.
- `untagged-diagram` (warning): a fence with diagram syntax but no `mermaid`/`tarlo` tag.
- `detached-annotation` (warning): a tarlo annotation block with no diagram before it.
- `unknown-directive` (warning): a directive keyword that is not recognised.
- `broken-node-ref` (warning): a directive aimed at a node, edge, group or label that does not exist.
- `unread-line` (warning): a diagram line Tarlo cannot read, so it draws nothing from it.
- `not-drawn` (info): a diagram line Tarlo reads but does not draw, such as a click or an icon.
- `prefer-desc` (info): a `<br>` that a `desc` directive would express more cleanly.
- `prefer-theme-color` (info): a raw `#hex` colour instead of a colour name.

Each finding prints as `path:line:col: severity: message [rule]`; the command exits non-zero when there is any error. The skill must tell the agent to run `tarlo lint` after every change to a diagram and to fix what it reports.

## Do a good job

- Explore the real code first: entry points, services, queues, storage, external calls. Diagram what is there, not what the README hopes for.
- Use short, stable ids (`api`, `db`, `worker`) and readable labels; put what travels on an edge in its payload.
- Pick the kind by the question: architecture map for "what are the parts", sequence for "what happens when", flowchart for "how is this decided", state diagram for "what states can it be in", ER for "what is stored".
- Write a short prose paragraph above each diagram saying what it shows and why it matters.
- Keep diagrams current: when code changes a flow, update its diagram in the same change and bump `lastEdited`.
)PROMPT");
    // The static is built on the first call, once even if several threads arrive together, and
    // later calls skip the decoding. QString shares its data, so returning by value does not copy
    // the characters; a caller who edits the result detaches a copy of its own and the static
    // stays as it was. The text starts directly with its first word, with no blank line before it,
    // and ends with a line break, because the literal closes on a line of its own.
    return prompt;
}

// Needs a QGuiApplication and must run on the GUI thread, as clipboard access in Qt does. Whatever
// the user had copied before is replaced and not kept here, so call it on an explicit request.
// There is no result to test: a caller does not learn from it whether the system clipboard took
// the text.
void copyInitPrompt() {
    // The application owns this object; it is borrowed here and must not be deleted.
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Clearing and setting both use the default mode, QClipboard::Clipboard, so on X11 the primary
    // selection, pasted with the middle button, is not written. The order matters: a clear after
    // setText would wipe the prompt.
    clipboard->clear();
    // Placed as plain text, so the Markdown marks, backticks and indentation are offered as typed
    // and not as formatted text. On X11 the owning application serves the clipboard data, so the
    // prompt may be gone once the app quits unless a clipboard manager has kept it.
    clipboard->setText(initPrompt());
}

} // namespace tarlo
