/* The system tables of a new, empty program database, run statement by statement through the
   query component (CreateSystemTables). The program fills and reads them but never creates
   them. Text columns are CHARACTER(n) of n bytes; memos are BLOB(0,1). Where a table keeps a
   name the program also names a table or column by, the width leaves room for it. */
CREATE TABLE templates (
  RecID AUTOINC,
  TID CHARACTER(250),
  FriendlyName CHARACTER(250),
  TemplateData BLOB(0,1),
  TableName CHARACTER(80),
  Author CHARACTER(80),
  AuthorEmail CHARACTER(80),
  TemplateURL CHARACTER(80),
  Version CHARACTER(10),
  basetid CHARACTER(250),
  PRIMARY KEY (RecID)
);

/* One row per collection; CID is the id every per-collection table is keyed by. */
CREATE TABLE Collections (
  CID AUTOINC NOT NULL,
  TID CHARACTER(250),
  FriendlyName CHARACTER(250),
  TemplateData BLOB(0,1),
  "Default" BOOLEAN,
  Icon CHARACTER(200),
  TableName CHARACTER(80),
  PreviewPictureField CHARACTER(80),
  PreviewCaptionField CHARACTER(80),
  GroupedFields CHARACTER(250),
  SortField CHARACTER(80),
  OnlineEnabled BOOLEAN,
  BaseTID CHARACTER(80),
  PRIMARY KEY (CID)
);

/* The grid columns of each collection. */
CREATE TABLE fields (
  cid INTEGER,
  fieldname CHARACTER(80),
  fieldcaption CHARACTER(250),
  groupindex INTEGER,
  columnindex INTEGER,
  columnwidth INTEGER
);

/* What the search bar offers per collection. */
CREATE TABLE srchdefs (
  CID INTEGER,
  tablename CHARACTER(80),
  "column" CHARACTER(80),
  "type" CHARACTER(40),
  addlcriteria CHARACTER(250),
  searchname CHARACTER(250),
  ismaintable BOOLEAN
);

/* The list fields (column lists and check lists) of each collection. */
CREATE TABLE ldfields (
  CID INTEGER,
  fldName CHARACTER(80)
);

CREATE TABLE picklistchoices (
  CID INTEGER,
  LID CHARACTER(50),
  Item CHARACTER(50),
  recid AUTOINC,
  PRIMARY KEY (recid)
);

CREATE INDEX CID ON picklistchoices (CID);

CREATE INDEX LID ON picklistchoices (LID);

/* The rows of list fields. The column names are written letter for letter as published records
   and sample data name them. */
CREATE TABLE listdata (
  CID INTEGER,
  FldName CHARACTER(80),
  ItemID INTEGER,
  Column1 CHARACTER(250),
  Column2 CHARACTER(250),
  Column3 CHARACTER(250),
  Column4 CHARACTER(250),
  Column5 CHARACTER(250),
  imageindex INTEGER,
  temprecord BOOLEAN
);

CREATE TABLE reports (
  ReportID AUTOINC NOT NULL,
  CID INTEGER,
  Report BLOB(0,1),
  Name CHARACTER(100),
  DefaultPreview BOOLEAN,
  isView BOOLEAN,
  ScriptLanguage CHARACTER(30),
  Author CHARACTER(80),
  EMail CHARACTER(80),
  Weblink CHARACTER(80),
  Note CHARACTER(150),
  PRIMARY KEY (ReportID)
);

CREATE TABLE addins (
  recid AUTOINC,
  tid CHARACTER(250),
  globaladdin BOOLEAN,
  enabled BOOLEAN,
  aname CHARACTER(100),
  adesc CHARACTER(250),
  icon CHARACTER(200),
  toolbaritem BOOLEAN,
  scriptlanguage CHARACTER(30),
  script BLOB(0,1),
  author CHARACTER(80),
  email CHARACTER(80),
  weblink CHARACTER(80),
  note CHARACTER(150),
  files CHARACTER(250),
  PRIMARY KEY (recid)
);

/* The links panel opens this table ordered by the index "Group". */
CREATE TABLE weblinks (
  LinkID AUTOINC,
  CID INTEGER,
  "Group" CHARACTER(40),
  Link CHARACTER(150),
  "Text" CHARACTER(150),
  PRIMARY KEY (LinkID)
);

CREATE INDEX "Group" ON weblinks ("Group");

/* Records deleted since the last publishing, for the online library. */
CREATE TABLE deleted (
  cid INTEGER,
  itemid INTEGER
);
