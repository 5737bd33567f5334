'use strict';
// Brevant's OmniFocus scripts, run through the fake runner (a real child
// process, the script on stdin, arguments on argv) against the fake object
// model. Run with `node --test`.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const root = path.resolve(__dirname, '../../..');
const scriptsDir = path.join(root, 'resources/scripts');
const runner = path.join(root, 'tests/fixtures/omnifocus/fake-osascript.js');
const DAY = 24 * 60 * 60 * 1000;

function iso(offsetDays) {
    return new Date(Date.now() + offsetDays * DAY).toISOString();
}

// The script text as the bridge sends it: the shared helpers in front of
// every script that calls getTaskData().
function loadScript(name) {
    const text = fs.readFileSync(path.join(scriptsDir, name + '.js'), 'utf8');
    if (!text.includes('getTaskData(')) return text;
    return fs.readFileSync(path.join(scriptsDir, 'jxaHelpers.js'), 'utf8') + '\n\n' + text;
}

// Every database of the run lies in one temporary folder, gone when the run ends.
const tmpRoot = fs.mkdtempSync(path.join(os.tmpdir(), 'brevant-of-'));
process.on('exit', () => fs.rmSync(tmpRoot, { recursive: true, force: true }));

function writeDb(db) {
    const dir = fs.mkdtempSync(path.join(tmpRoot, 'db-'));
    const file = path.join(dir, 'db.json');
    fs.writeFileSync(file, JSON.stringify(db));
    return file;
}

function runScript(name, args, dbFile) {
    const result = spawnSync(process.execPath, [runner, '-l', 'JavaScript', '-', ...args], {
        input: loadScript(name),
        env: { ...process.env, FAKE_OMNIFOCUS_DB: dbFile },
        encoding: 'utf8'
    });
    return { status: result.status, stdout: result.stdout.trim(), stderr: result.stderr };
}

function readDb(file) {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
}

// --- Reply shapes (the records the bridge decodes) ---

const isString = (v) => typeof v === 'string';
const isOptString = (v) => v === undefined || v === null || typeof v === 'string';
const isBool = (v) => typeof v === 'boolean';
const isNumber = (v) => typeof v === 'number' && isFinite(v);
const isInteger = (v) => Number.isInteger(v);
const isISO = (v) => isString(v) && /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/.test(v);
const isOptISO = (v) => v === undefined || v === null || isISO(v);

function checkProject(p) {
    assert.ok(isString(p.id) && isString(p.name) && isOptString(p.folderID), JSON.stringify(p));
}
function checkTag(t) {
    assert.ok(isString(t.id) && isString(t.name), JSON.stringify(t));
}
function checkFolder(f) {
    assert.ok(isString(f.id) && isString(f.name) && isOptString(f.parentID), JSON.stringify(f));
}
function checkTask(t) {
    const where = JSON.stringify(t);
    assert.ok(isString(t.id) && isString(t.name), where);
    assert.ok(isOptString(t.note), where);
    assert.ok(isOptISO(t.dueDate) && isOptISO(t.completionDate) && isOptISO(t.deferDate), where);
    assert.ok(isISO(t.creationDate) && isISO(t.modificationDate), where);
    assert.ok(isBool(t.isFlagged) && isBool(t.isComplete) && isBool(t.isRepeating), where);
    assert.ok(isNumber(t.repeatIntervalDays), where);
    if (t.project !== undefined && t.project !== null) checkProject(t.project);
    if (t.tag !== undefined && t.tag !== null) checkTag(t.tag);
}
function checkFetchReply(reply) {
    assert.ok(Array.isArray(reply.tasks));
    reply.tasks.forEach(checkTask);
    const m = reply._metadata;
    assert.ok(isNumber(m.start));
    for (const key of ['totalTaskCount', 'returnedTaskCount', 'earlyFilteredCount', 'earlySkippedCount'])
        assert.ok(isInteger(m[key]), key);
    for (const key of ['init', 'getDocument', 'getFlattenedTasks', 'earlyFiltering', 'bulkFetchProperties', 'filterAndProcess', 'total'])
        assert.ok(isNumber(m.steps[key]), key);
    for (const key of ['earlyFiltered', 'inbox', 'oldCompleted', 'deferred', 'dropped', 'selfProject', 'inactiveProject',
        'notNextInSequential', 'effectivelyDeferred', 'excludedFolder'])
        assert.ok(isInteger(m.skippedCounts[key]), key);
}

// A database with one task for every reason to leave a task out, and a few
// that belong on the board.
function boardDb() {
    return {
        folders: [
            { id: 'fWork', name: 'Work' },
            { id: 'fClient', name: 'Client', parentID: 'fWork' },
            { id: 'fHome', name: 'Home' }
        ],
        projects: [
            { id: 'pSite', name: 'Website', folderID: 'fClient', status: 'active status' },
            { id: 'pHouse', name: 'House', folderID: 'fHome', status: 'active status', sequential: true },
            { id: 'pHold', name: 'Someday', status: 'on hold status' },
            { id: 'pLater', name: 'Later', status: 'active status', deferDate: iso(5) }
        ],
        tags: [{ id: 'gCode', name: 'Code' }, { id: 'gHome', name: 'Home' }],
        tasks: [
            { id: 'open1', name: 'Open task', projectID: 'pSite', tagIDs: ['gCode'], creationDate: iso(-10), modificationDate: iso(-1), dueDate: iso(2), flagged: true },
            { id: 'recent', name: 'Done yesterday', projectID: 'pSite', completed: true, completionDate: iso(-1), creationDate: iso(-5), modificationDate: iso(-1) },
            { id: 'inbox1', name: 'Inbox item', inInbox: true, creationDate: iso(-1), modificationDate: iso(-1) },
            { id: 'old1', name: 'Done long ago', projectID: 'pSite', completed: true, completionDate: iso(-30), creationDate: iso(-40), modificationDate: iso(-30) },
            { id: 'edge1', name: 'Done just before the window', projectID: 'pSite', completed: true, completionDate: iso(-3.5), creationDate: iso(-9), modificationDate: iso(-3.5) },
            { id: 'defer1', name: 'Deferred', projectID: 'pSite', deferDate: iso(3), creationDate: iso(-2), modificationDate: iso(-2) },
            { id: 'drop1', name: 'Dropped', projectID: 'pSite', dropped: true, creationDate: iso(-2), modificationDate: iso(-2) },
            { id: 'hold1', name: 'On hold', projectID: 'pHold', creationDate: iso(-2), modificationDate: iso(-2) },
            { id: 'house1', name: 'First step', projectID: 'pHouse', tagIDs: ['gHome'], creationDate: iso(-2), modificationDate: iso(-2) },
            { id: 'house2', name: 'Second step', projectID: 'pHouse', creationDate: iso(-2), modificationDate: iso(-2) },
            { id: 'later1', name: 'In a deferred project', projectID: 'pLater', creationDate: iso(-2), modificationDate: iso(-2) },
            { id: 'daily', name: 'Daily', projectID: 'pSite', repetitionRule: 'FREQ=DAILY', creationDate: iso(-2), modificationDate: iso(-2) },
            { id: 'monthly', name: 'Monthly', projectID: 'pSite', repetitionRule: 'FREQ=MONTHLY;INTERVAL=2', creationDate: iso(-2), modificationDate: iso(-2) },
            { id: 'yearly', name: 'Yearly', projectID: 'pSite', repetitionRule: 'FREQ=YEARLY', creationDate: iso(-2), modificationDate: iso(-2) },
            { id: 'hourly', name: 'Hourly', projectID: 'pSite', repetitionRule: 'FREQ=HOURLY;INTERVAL=12', creationDate: iso(-2), modificationDate: iso(-2) }
        ],
        settings: { DueSoonInterval: 3 * 86400, DefaultDueTime: '18:30' }
    };
}

test('fetchTasks selects the board tasks and counts every task left out once', () => {
    const db = boardDb();
    const result = runScript('fetchTasks', ['3.0', '[]'], writeDb(db));
    assert.equal(result.status, 0, result.stderr);
    const reply = JSON.parse(result.stdout);
    checkFetchReply(reply);
    const ids = reply.tasks.map((t) => t.id).sort();
    assert.deepEqual(ids, ['daily', 'hourly', 'house1', 'monthly', 'open1', 'recent', 'yearly']);
    const m = reply._metadata;
    assert.deepEqual(m.skippedCounts, {
        earlyFiltered: 1, inbox: 1, oldCompleted: 1, deferred: 1, dropped: 1, selfProject: 4,
        inactiveProject: 1, notNextInSequential: 1, effectivelyDeferred: 1, excludedFolder: 0
    });
    // Every task examined is either returned or counted under one reason.
    const skippedTotal = Object.values(m.skippedCounts).reduce((a, b) => a + b, 0);
    assert.equal(m.totalTaskCount, db.tasks.length + db.projects.length);
    assert.equal(m.returnedTaskCount + skippedTotal, m.totalTaskCount);
    assert.equal(m.earlySkippedCount, 1);
    assert.equal(m.earlyFilteredCount, m.totalTaskCount - 1);

    const open = reply.tasks.find((t) => t.id === 'open1');
    assert.equal(open.isFlagged, true);
    assert.deepEqual(open.project, { id: 'pSite', name: 'Website', folderID: 'fClient' });
    assert.deepEqual(open.tag, { id: 'gCode', name: 'Code' });
    assert.equal(reply.tasks.find((t) => t.id === 'recent').isComplete, true);
});

test('fetchTasks and fetchCompletedTasks leave out tasks under an excluded folder or its descendants', () => {
    const file = writeDb(boardDb());
    const reply = JSON.parse(runScript('fetchTasks', ['3.0', '["fWork"]'], file).stdout);
    assert.ok(!reply.tasks.some((t) => t.project && t.project.id === 'pSite'));
    assert.ok(reply.tasks.some((t) => t.id === 'house1'));
    assert.equal(reply._metadata.skippedCounts.excludedFolder, 7);

    const completed = runScript('fetchCompletedTasks', ['20', '["fClient"]'], file);
    assert.equal(completed.status, 0, completed.stderr);
    assert.deepEqual(JSON.parse(completed.stdout), []);
    const all = JSON.parse(runScript('fetchCompletedTasks', ['20', '[]'], file).stdout);
    all.forEach(checkTask);
    assert.deepEqual(all.map((t) => t.id).sort(), ['edge1', 'recent']);
});

test('repeat rules arrive as intervals in days', () => {
    const reply = JSON.parse(runScript('fetchTasks', ['3.0', '[]'], writeDb(boardDb())).stdout);
    const byId = Object.fromEntries(reply.tasks.map((t) => [t.id, t]));
    assert.deepEqual([byId.daily.isRepeating, byId.daily.repeatIntervalDays], [true, 1]);
    assert.equal(byId.monthly.repeatIntervalDays, 60);
    assert.equal(byId.yearly.repeatIntervalDays, 365);
    assert.equal(byId.hourly.repeatIntervalDays, 0.5);
    assert.deepEqual([byId.open1.isRepeating, byId.open1.repeatIntervalDays], [false, 0]);
});

test('projects, tags, folders and due-soon settings answer their shapes', () => {
    const file = writeDb(boardDb());
    const projects = JSON.parse(runScript('fetchProjects', [], file).stdout);
    projects.forEach(checkProject);
    assert.deepEqual(projects.map((p) => p.id), ['pSite', 'pHouse', 'pHold', 'pLater']);
    assert.equal(projects[2].folderID, undefined);

    const tags = JSON.parse(runScript('fetchTags', [], file).stdout);
    tags.forEach(checkTag);
    assert.deepEqual(tags, [{ id: 'gCode', name: 'Code' }, { id: 'gHome', name: 'Home' }]);

    const folders = JSON.parse(runScript('fetchFolders', [], file).stdout);
    folders.forEach(checkFolder);
    assert.deepEqual(folders, [
        { id: 'fWork', name: 'Work' }, { id: 'fClient', name: 'Client', parentID: 'fWork' }, { id: 'fHome', name: 'Home' }
    ]);

    assert.deepEqual(JSON.parse(runScript('fetchDueSoonSettings', [], file).stdout), { dueSoonDays: 3, dueSoonTime: '18:30:00' });
    const bare = writeDb({ tasks: [] });
    assert.deepEqual(JSON.parse(runScript('fetchDueSoonSettings', [], bare).stdout), { dueSoonDays: 2, dueSoonTime: '17:00:00' });
    assert.deepEqual(JSON.parse(runScript('fetchProjects', [], bare).stdout), []);
});

test('a name with quotes, backslashes and line breaks arrives unchanged', () => {
    const name = 'Say "hi" to C:\\temp\\new\nsecond line\t\'and\' `more` $(echo nope) -n';
    const file = writeDb(boardDb());
    const renamed = runScript('setTaskName', ['open1', name], file);
    assert.equal(renamed.status, 0, renamed.stderr);
    assert.equal(readDb(file).tasks.find((t) => t.id === 'open1').name, name);

    const created = runScript('createTask', [JSON.stringify({ name, project: 'Website', tags: ['Code', 'New "tag"'], note: name })], file);
    assert.equal(created.status, 0, created.stderr);
    const reply = JSON.parse(created.stdout);
    assert.equal(reply.success, true);
    assert.ok(isString(reply.taskID) && reply.taskID.length > 0);
    assert.ok(isString(reply.message));
    const stored = readDb(file);
    const task = stored.tasks.find((t) => t.id === reply.taskID);
    assert.equal(task.name, name);
    assert.equal(task.note, name);
    assert.equal(task.projectID, 'pSite');
    const tagNames = task.tagIDs.map((id) => stored.tags.find((g) => g.id === id).name);
    assert.deepEqual(tagNames, ['Code', 'New "tag"']);
});

test('createTask files into the inbox without a project, keeps dates and refuses an unknown project', () => {
    const file = writeDb(boardDb());
    const due = '2030-03-05T14:30:00.000Z';
    const reply = JSON.parse(runScript('createTask', [JSON.stringify({ name: 'Plain', project: '', tags: [], dueDate: due, deferDate: '2030-03-01T08:00:00.000Z' })], file).stdout);
    assert.equal(reply.success, true);
    const task = readDb(file).tasks.find((t) => t.id === reply.taskID);
    assert.equal(task.inInbox, true);
    assert.equal(task.dueDate, due);
    assert.equal(task.deferDate, '2030-03-01T08:00:00.000Z');

    const before = readDb(file).tasks.length;
    const missing = runScript('createTask', [JSON.stringify({ name: 'X', project: 'No such project', tags: [] })], file);
    assert.equal(missing.status, 0, missing.stderr);
    assert.deepEqual(JSON.parse(missing.stdout), { success: false, taskID: '', message: 'Project not found' });
    assert.equal(readDb(file).tasks.length, before);
});

test('changes apply, and a change to a missing task or one that did not apply exits non-zero', () => {
    const db = boardDb();
    db.readOnlyTaskIDs = ['house2'];
    const file = writeDb(db);

    assert.equal(runScript('flagTask', ['house1', 'true'], file).status, 0);
    assert.equal(readDb(file).tasks.find((t) => t.id === 'house1').flagged, true);
    assert.equal(runScript('flagTask', ['house1', 'false'], file).status, 0);
    assert.equal(readDb(file).tasks.find((t) => t.id === 'house1').flagged, false);
    assert.equal(runScript('markTaskComplete', ['house1'], file).status, 0);
    assert.equal(readDb(file).tasks.find((t) => t.id === 'house1').completed, true);
    assert.equal(runScript('markTaskIncomplete', ['house1'], file).status, 0);
    assert.equal(readDb(file).tasks.find((t) => t.id === 'house1').completed, false);

    const secret = 'Ask for permission from "Bob"';
    const cases = [
        ['setTaskName', ['missing-id', secret]],
        ['flagTask', ['missing-id', 'true']],
        ['markTaskComplete', ['missing-id']],
        ['markTaskIncomplete', ['missing-id']],
        ['setTaskName', ['house2', secret]],
        ['flagTask', ['house2', 'true']],
        ['markTaskComplete', ['house2']],
        ['setTaskName', ['house1', '   ']],
        ['flagTask', ['house1', 'yes']]
    ];
    for (const [name, args] of cases) {
        const result = runScript(name, args, file);
        assert.notEqual(result.status, 0, `${name} ${JSON.stringify(args)} should fail`);
        assert.match(result.stderr, /^execution error: /);
        // Errors never repeat user text, so the bridge cannot mistake a task
        // name for a permission problem.
        assert.ok(!result.stderr.includes('permission') && !result.stderr.includes('Bob'), result.stderr);
    }
    assert.equal(readDb(file).tasks.find((t) => t.id === 'house2').name, 'Second step');
});

test('the runner errors carry the phrases the bridge recognises', () => {
    const notRunning = runScript('fetchTasks', ['3.0', '[]'], writeDb({ running: false }));
    assert.equal(notRunning.status, 1);
    assert.match(notRunning.stderr, /OmniFocus is not running/);
    const denied = runScript('fetchProjects', [], writeDb({ authorized: false }));
    assert.equal(denied.status, 1);
    assert.match(denied.stderr, /Brevant is not authorized to control OmniFocus/);
    const badArgument = runScript('fetchTasks', ['3.0', '{"not":"an array"}'], writeDb(boardDb()));
    assert.equal(badArgument.status, 1);
    assert.match(badArgument.stderr, /Invalid JSON argument/);
});

test('no script evaluates text', () => {
    for (const file of fs.readdirSync(scriptsDir).filter((f) => f.endsWith('.js'))) {
        const text = fs.readFileSync(path.join(scriptsDir, file), 'utf8');
        assert.ok(!/\beval\s*\(/.test(text), `${file} uses eval`);
        assert.ok(!/new\s+Function\s*\(/.test(text), `${file} builds a function from text`);
    }
});
