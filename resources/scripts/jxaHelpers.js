// Shared functions of Brevant's OmniFocus scripts. The bridge puts this text
// in front of every script that calls getTaskData(); it is never run alone.
//
// Rules every script keeps:
// - arguments come from argv only; JSON arguments go through JSON.parse,
//   nothing is ever evaluated;
// - error messages are fixed texts and never repeat a name, note or other
//   user text (the bridge classifies errors by the words in them);
// - a change that did not apply throws, so the run exits non-zero.

var DAY_MS = 24 * 60 * 60 * 1000;

// Our own failures: fixed texts, marked so guarded() passes them on as they are.
function fail(message) {
    var e = new Error(message);
    e.brevantFailure = true;
    throw e;
}

// Runs a script's body and turns whatever OmniFocus throws into the fixed
// phrases the bridge recognises; OmniFocus's own texts never pass through,
// since they may quote a task's name.
function guarded(body) {
    try {
        return body();
    } catch (e) {
        if (e && e.brevantFailure) throw e;
        var number = e && typeof e.errorNumber === 'number' ? e.errorNumber : 0;
        if (number === -1743 || number === -1744) throw new Error('Brevant is not authorized to control OmniFocus');
        if (number === -600 || number === -609) throw new Error('OmniFocus is not running');
        if (number === -1712) throw new Error('OmniFocus did not answer in time (timeout)');
        throw new Error('OmniFocus script failed (' + number + ')');
    }
}

function openDocument() {
    var app = Application('OmniFocus');
    return { app: app, doc: app.defaultDocument };
}

// A JSON argument; anything that is not valid JSON of the expected kind fails.
function parseJsonArgument(text, kind) {
    var value;
    try {
        value = JSON.parse(String(text));
    } catch (e) {
        fail('Invalid JSON argument');
    }
    if (kind === 'array' && !Array.isArray(value)) fail('Invalid JSON argument');
    if (kind === 'object' && (value === null || typeof value !== 'object' || Array.isArray(value))) {
        fail('Invalid JSON argument');
    }
    return value;
}

function parseNumberArgument(text, fallback) {
    var n = Number(String(text));
    return isFinite(n) ? n : fallback;
}

function parseStringArray(text) {
    var list = parseJsonArgument(text === undefined ? '[]' : text, 'array');
    for (var i = 0; i < list.length; i++) {
        if (typeof list[i] !== 'string') fail('Invalid JSON argument');
    }
    return list;
}

function isoOrNull(date) {
    if (date === null || date === undefined) return null;
    var d = date instanceof Date ? date : new Date(date);
    return isNaN(d.getTime()) ? null : d.toISOString();
}

function isoOrNow(date) {
    return isoOrNull(date) || new Date().toISOString();
}

function safeCall(fn, fallback) {
    try {
        var value = fn();
        return value === undefined ? fallback : value;
    } catch (e) {
        return fallback;
    }
}

// The one task whose id is `id`; a missing task is an error.
function findTaskById(doc, id) {
    if (typeof id !== 'string' || id.length === 0) fail('Task not found');
    var matches = doc.flattenedTasks.whose({ id: id })();
    if (!matches || matches.length === 0) fail('Task not found');
    return matches[0];
}

// Repeat interval in days from the rule's "FREQ=...;INTERVAL=..." text.
function repeatIntervalDays(rule) {
    if (!rule) return 0;
    var text = String(rule.ruleString || rule.recurrence || '');
    var freq = /FREQ=([A-Z]+)/.exec(text);
    var interval = /INTERVAL=(\d+)/.exec(text);
    var n = interval ? parseInt(interval[1], 10) : 1;
    if (!freq) return 0;
    switch (freq[1]) {
    case 'MINUTELY': return n / 1440;
    case 'HOURLY': return n / 24;
    case 'DAILY': return n;
    case 'WEEKLY': return 7 * n;
    case 'MONTHLY': return 30 * n;
    case 'YEARLY': return 365 * n;
    default: return 0;
    }
}

// folder id -> parent folder id (null at the top), walked from the document.
function folderParents(doc) {
    var parents = {};
    var seen = {};
    function walk(folders, parentID) {
        for (var i = 0; i < folders.length; i++) {
            var id = folders[i].id();
            if (seen[id]) continue;
            seen[id] = true;
            parents[id] = parentID;
            walk(folders[i].folders(), id);
        }
    }
    walk(doc.folders(), null);
    return parents;
}

// Whether the folder or one of its ancestors is excluded; stops on a cycle.
function inExcludedFolder(folderID, parents, excluded) {
    var visited = {};
    var current = folderID;
    while (current && !visited[current]) {
        if (excluded[current]) return true;
        visited[current] = true;
        current = parents[current];
    }
    return false;
}

function projectInfo(project) {
    if (!project) return null;
    var folder = safeCall(function () { return project.folder(); }, null);
    var info = { id: project.id(), name: project.name() };
    if (folder) info.folderID = folder.id();
    return info;
}

function tagInfo(task) {
    var tag = safeCall(function () { return task.primaryTag(); }, null);
    if (!tag) {
        var tags = safeCall(function () { return task.tags(); }, []);
        tag = tags.length > 0 ? tags[0] : null;
    }
    return tag ? { id: tag.id(), name: tag.name() } : null;
}

// One task as the bridge's reply record.
function getTaskData(task) {
    var rule = safeCall(function () { return task.repetitionRule(); }, null);
    var data = {
        id: task.id(),
        name: task.name(),
        note: safeCall(function () { return task.note(); }, null),
        dueDate: isoOrNull(safeCall(function () { return task.dueDate(); }, null)),
        completionDate: isoOrNull(safeCall(function () { return task.completionDate(); }, null)),
        creationDate: isoOrNow(safeCall(function () { return task.creationDate(); }, null)),
        modificationDate: isoOrNow(safeCall(function () { return task.modificationDate(); }, null)),
        isFlagged: task.flagged() === true,
        isComplete: task.completed() === true,
        deferDate: isoOrNull(safeCall(function () { return task.deferDate(); }, null)),
        repeatIntervalDays: repeatIntervalDays(rule),
        isRepeating: !!rule
    };
    var project = projectInfo(safeCall(function () { return task.containingProject(); }, null));
    if (project) data.project = project;
    var tag = tagInfo(task);
    if (tag) data.tag = tag;
    return data;
}
