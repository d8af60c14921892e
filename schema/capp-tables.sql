-- Integration settings tables of the CAPP database.
-- One file for SQLite and PostgreSQL: names are unquoted upper case (PostgreSQL folds them to
-- lower case, and every statement of the product writes them unquoted too).
-- Texts are stored exactly as typed; list-valued columns are wider.

-- Integration tree: processes, their archive settings, objects, materials, attribute mappings.
create table if not exists ORVANTA1 (
    ID integer,
    OBJTYPENAME varchar(255),
    TYPESAPR varchar(255),
    DOCLINKTYPENAME varchar(255),
    DOCTYPENAME varchar(255),
    OPLINKTYPENAME varchar(255),
    MARSHLINKTYPENAME varchar(255),
    DSELINKTYPENAME varchar(255)
);

create table if not exists ORVANTA2 (
    ID integer,
    ID_1 varchar(10),
    FID integer,
    FILESTR varchar(20),
    OBJ_TYPE_PER varchar(255),
    OBJTYPE varchar(255),
    OBJPRODUCTID varchar(255),
    DEFFIELDS varchar(4000),
    ITEM_CHILD integer
);

create table if not exists ORVANTA3 (
    ID integer,
    FID varchar(50),
    ATTR_NAME varchar(255),
    ATTR_FIELD varchar(255)
);

create table if not exists ORVANTA4 (
    ID integer,
    ID_1 varchar(10),
    FID varchar(50),
    OBJTYPE varchar(255),
    LINKTYPE varchar(255),
    ISZAGOT integer,
    OBJPRODUCTID varchar(255),
    DEFFIELDS varchar(4000)
);

create table if not exists ORVANTA5 (
    ID integer,
    FID varchar(50),
    ATTR_NAME varchar(255),
    ATTR_FIELD varchar(255)
);

create table if not exists ORVANTA6 (
    FID integer,
    TEMPLATE_NAME varchar(255),
    ETP2ARCHIVE_LINKNAME varchar(255),
    TTP2ETP_LINKNAME varchar(255),
    TTP_TYPENAME varchar(255),
    TTP_PARENT_TYPENAME varchar(255),
    TTP_TREE_LINKNAME varchar(255),
    TTP_DOC_TYPENAME varchar(255)
);

-- Document copy rules.
create table if not exists ORVANTA10 (
    ID integer,
    OBJTYPE varchar(255),
    PARENTOBJ varchar(255),
    OBJPRODUCTID varchar(255),
    DSELINKNAME varchar(255)
);

create table if not exists ORVANTA11 (
    ID integer,
    FID integer,
    OBJNAME varchar(255),
    EXTENSION varchar(255),
    VFILTER_NAME varchar(255),
    VCLASS varchar(255),
    VATTRIBUTE_FILE varchar(255),
    VATTRIBUTE_FILENAME varchar(255),
    VATTRIBUTE_DATE varchar(255),
    VATTRIBUTE_CAPTION varchar(255),
    VATTRIBUTE_LOCATION varchar(255),
    VACTION_CREATE integer,
    VACTION_EDIT integer,
    VACTION_ALLFILES integer,
    LINKEDOBJECTS varchar(4000),
    LINKEDDOCUMENTS varchar(4000),
    PDMSTORAGE integer
);

-- Filter trees: filters, parent types, links, child types, user groups.
create table if not exists ORVANTF1 (
    ID integer,
    NAMEFILTER varchar(255)
);

create table if not exists ORVANTF2 (
    ID integer,
    FID integer,
    OBJNAME varchar(255)
);

create table if not exists ORVANTF3 (
    ID integer,
    FID integer,
    LINKNAME varchar(255)
);

create table if not exists ORVANTF4 (
    ID integer,
    FID integer,
    OBJNAME varchar(255)
);

create table if not exists ORVANTF5 (
    FID integer,
    GROUP_NAME varchar(255)
);

-- Kit list and change list (their attribute mappings live in ORVANTA3).
create table if not exists ORVANT_PACK (
    ID integer,
    OBJTYPE varchar(255),
    PACKAGE_CLASS varchar(255)
);

create table if not exists ORVANT_CHANGINGS (
    ID integer,
    CHANGING_TYPENAME varchar(255),
    DOCUMENT_TYPENAME varchar(255),
    GELVOR_CLASSNAME varchar(255),
    CHANGING2TP_LINKNAME varchar(255),
    CHANGING2DOC_LINKNAME varchar(255),
    PDMLOCATION_ATTRNAME varchar(255),
    FILESTORAGE_ATTRNAME varchar(255)
);
